#include "orb/core/app/regular_file.h"

#include <filesystem>
#include <system_error>

namespace orb::app {

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool OpenRegularFile(const std::string& path, std::ifstream& in, bool binary) {
    if (!IsRegularFile(path))
        return false;
    in.open(path, binary ? std::ios::in | std::ios::binary : std::ios::in);
    return in.is_open();
}

} // namespace orb::app
