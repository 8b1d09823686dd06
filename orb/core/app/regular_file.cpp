#include "orb/core/app/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

ResultOf<std::string> ReadRegularFile(const std::string& path) {
    using Read = ResultOf<std::string>;
    constexpr const char* NotRegular = "it is not a regular file";
    // The type is checked before opening: opening a FIFO would wait for a writer for ever.
    if (!IsRegularFile(path)) {
        std::error_code ec;
        return Read::Failure(std::filesystem::exists(path, ec) ? NotRegular
                                                               : std::strerror(ENOENT));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Read::Failure(std::strerror(errno));
    std::string text;
    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(st.st_mode))
        error = -1; // replaced by something else since the check
    char buffer[65536];
    while (error == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    if (error != 0)
        return Read::Failure(error < 0 ? NotRegular : std::strerror(error));
    return Read::Success(std::move(text));
}

} // namespace orb::app
