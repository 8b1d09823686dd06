#include "devprog/host_files.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace devprog {

std::string FileErrorMessage(int hostError) {
    switch (hostError) {
    case ENOENT:
        return "FILE NOT FOUND!";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return "PATH NOT FOUND!";
    case EMFILE:
    case ENFILE:
        return "NO HANDLE!";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return "ACCESS DENIED!";
    case EBADF:
        return "INVALID HANDLE!";
    case EINVAL:
        return "INVALID ACCESS!";
    default:
        return "DISK FULL!";
    }
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The one entry of `dir` whose name equals `base` when case is ignored, or "" when none or
// several do.
std::string MatchInDirectory(const std::string& dir, const std::string& base) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return {};
    std::string match;
    int count = 0;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, base.c_str()) == 0) {
            match = e->d_name;
            ++count;
        }
    }
    closedir(d);
    return count == 1 ? match : std::string{};
}

// The directory part of a path missing from the file system: "PATH NOT FOUND!" rather than
// "FILE NOT FOUND!".
bool DirectoryMissing(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    return !IsDirectory(path.substr(0, slash));
}

std::string OpenErrorMessage(const std::string& path, int hostError) {
    if (hostError == ENOENT && DirectoryMissing(path))
        return "PATH NOT FOUND!";
    return FileErrorMessage(hostError);
}

} // namespace

std::string ResolveName(std::string_view name) {
    std::string path(name);
    if (path.empty() || Exists(path))
        return path;
    // Walk the components, replacing each missing one by its case-insensitive match.
    std::string resolved = path[0] == '/' ? "/" : "";
    std::size_t pos = path[0] == '/' ? 1 : 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (!part.empty()) {
            std::string candidate = resolved + part;
            if (!Exists(candidate)) {
                std::string match = MatchInDirectory(resolved, part);
                if (!match.empty())
                    candidate = resolved + match;
            }
            resolved = candidate;
        }
        if (next < path.size())
            resolved += '/';
        pos = next + 1;
    }
    return resolved;
}

Outcome ReadWholeFile(const std::string& path, std::string& data) {
    data.clear();
    // Non-blocking, so that naming a FIFO does not wait for a writer; only regular files are
    // read (a directory, FIFO or device such as /dev/zero is refused).
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Outcome::Failure(OpenErrorMessage(path, errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Outcome::Failure(FileErrorMessage(EACCES));
    }
    // Read in blocks of the file buffer's size (15872 bytes).
    std::vector<char> buffer(0x3E00);
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            close(fd);
            return Outcome::Failure(FileErrorMessage(err));
        }
        if (n == 0)
            break;
        data.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(fd);
    return Outcome::Success();
}

namespace {

Outcome WriteAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Outcome::Failure(FileErrorMessage(errno));
        }
        if (n == 0)
            return Outcome::Failure("DISK FULL!");
        done += static_cast<std::size_t>(n);
    }
    return Outcome::Success();
}

} // namespace

Outcome ReplaceFile(const std::string& path, std::string_view data) {
    // Replace what a symbolic link points at, not the link itself.
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat old {};
    bool hadOld = stat(target.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode))
        return Outcome::Failure(FileErrorMessage(EACCES));

    std::string temp = target + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return Outcome::Failure(OpenErrorMessage(target, errno));
    mode_t mode = 0666;
    if (hadOld) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    fchmod(fd, mode);

    Outcome written = WriteAll(fd, data);
    if (written.Ok && fsync(fd) != 0)
        written = Outcome::Failure(FileErrorMessage(errno));
    if (close(fd) != 0 && written.Ok)
        written = Outcome::Failure(FileErrorMessage(errno));
    if (written.Ok && rename(temp.c_str(), target.c_str()) != 0)
        written = Outcome::Failure(FileErrorMessage(errno));
    if (!written.Ok)
        unlink(temp.c_str());
    return written;
}

} // namespace devprog
