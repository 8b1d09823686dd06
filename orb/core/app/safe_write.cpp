#include "orb/core/app/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orb::app {

namespace {

// Writes all of text to fd; false on a short write.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// More links in a chain than this are taken as a loop.
constexpr int LinkLimit = 40;

} // namespace

std::filesystem::path LinkTarget(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path target = path;
    std::error_code ec;
    for (int i = 0; i < LinkLimit && fs::is_symlink(target, ec); ++i) {
        fs::path next = fs::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.lexically_normal();
}

Result MakeParentDirectory(const std::filesystem::path& target) {
    const std::filesystem::path dir = target.parent_path();
    std::error_code ec;
    if (!dir.empty())
        std::filesystem::create_directories(dir, ec);
    if (ec)
        return Result::Failure("Cannot create " + dir.string() + ": " + ec.message());
    return Result::Success();
}

Result WriteFileSafely(const std::string& path, std::string_view text) {
    namespace fs = std::filesystem;
    const fs::path target = LinkTarget(path);
    const fs::path dir = target.parent_path();
    // The rename below would put a regular file in the place of whatever stands there: a
    // device, a FIFO or a directory (or a link left over from a loop) is refused instead.
    if (struct stat there{}; ::lstat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
        std::error_code ec;
        const std::string what = fs::is_symlink(path, ec)
                                     ? "it links to " + target.string() + ", which"
                                     : std::string("it");
        return Result::Failure("Cannot write " + path + ": " + what + " is not a regular file");
    }

    std::string tmp = target.string() + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return Result::Failure("Cannot write " + target.string() + ": " + std::strerror(errno));
    struct stat old {};
    mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        (void)::unlink(tmp.c_str()); // the write's failure is the one to report
        return Result::Failure("Cannot write " + target.string() + ": " + std::strerror(err));
    }
    // Make the rename itself durable.
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return Result::Success();
}

} // namespace orb::app
