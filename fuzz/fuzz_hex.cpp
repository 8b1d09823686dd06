// Feeds arbitrary bytes to the program file reader as the text of a HEX or OBJ file.
#include <sstream>

#include "fuzz/fresh_workspace.h"
#include "orb/core/loaders/program_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orb::app::Workspace& ws = orb::fuzz::FreshWorkspace();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    // A malformed field is the expected way out for most inputs: a failed result.
    (void)orb::loaders::ReadHexRecords(in, ws);
    return 0;
}
