// Feeds arbitrary bytes to the program file reader as the text of a HEX or OBJ file.
#include <sstream>

#include "fuzz/fresh_workspace.h"
#include "orb/core/loaders/program_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orb::app::Workspace& ws = orb::fuzz::FreshWorkspace();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        orb::loaders::ReadHexRecords(in, ws);
    } catch (const orb::loaders::ErrorOut&) {
        // a malformed field: the expected way out for most inputs
    }
    return 0;
}
