// Feeds arbitrary bytes to the COD reader as a binary file and checks the table counts.
#include <cstdlib>
#include <sstream>

#include "fuzz/fresh_workspace.h"
#include "orb/core/loaders/debug_info.h"
#include "tests/support/recording_ui_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orb::app::Workspace& ws = orb::fuzz::FreshWorkspace();
    orb::testing::RecordingUiPort ui;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size),
                          std::ios::in | std::ios::binary);
    std::size_t symbols = 0;
    std::size_t labels = 0;
    orb::loaders::ReadCodFile(in, ws, ui, symbols, labels);
    if (symbols > orb::loaders::MaxTableEntries || labels > orb::loaders::MaxTableEntries)
        std::abort();
    return 0;
}
