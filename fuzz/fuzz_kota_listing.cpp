// Feeds arbitrary bytes to the KOTA listing reader and checks the table counts it keeps.
#include <cstdlib>
#include <sstream>

#include "fuzz/fresh_workspace.h"
#include "orb/core/loaders/debug_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orb::app::Workspace& ws = orb::fuzz::FreshWorkspace();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::size_t symbols = 0;
    std::size_t labels = 0;
    orb::loaders::ReadKotaListing(in, ws, symbols, labels);
    if (symbols > orb::loaders::MaxTableEntries || labels > orb::loaders::MaxTableEntries)
        std::abort();
    return 0;
}
