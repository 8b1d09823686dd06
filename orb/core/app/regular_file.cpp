#include "orb/core/app/regular_file.h"

#include <filesystem>
#include <system_error>

namespace orb::app {

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string FileProblem(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        return path + ": file not found!";
    if (!std::filesystem::is_regular_file(status))
        return path + " is not a regular file!";
    return {};
}

bool OpenRegularFile(const std::string& path, std::ifstream& in, bool binary) {
    if (!IsRegularFile(path))
        return false;
    in.open(path, binary ? std::ios::in | std::ios::binary : std::ios::in);
    return in.is_open();
}

} // namespace orb::app
