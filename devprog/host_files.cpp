#include "devprog/host_files.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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

FileChunks::~FileChunks() {
    if (fd_ >= 0)
        close(fd_);
}

Outcome FileChunks::Open(const std::string& path) {
    // Non-blocking, so that naming a FIFO does not wait for a writer; only regular files are
    // read (a directory, FIFO or device such as /dev/zero is refused).
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        return Outcome::Failure(OpenErrorMessage(path, errno));
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd_);
        fd_ = -1;
        return Outcome::Failure(FileErrorMessage(EACCES));
    }
    buffer_.resize(FileBufferBytes);
    return Outcome::Success();
}

Outcome FileChunks::Next(std::string_view& chunk) {
    chunk = {};
    if (fd_ < 0)
        return Outcome::Success();
    for (;;) {
        ssize_t n = read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Outcome::Failure(FileErrorMessage(errno));
        chunk = std::string_view(buffer_.data(), static_cast<std::size_t>(n));
        return Outcome::Success();
    }
}

Outcome ReadWholeFile(const std::string& path, std::string& data, std::size_t maxBytes,
                      const std::string& tooLarge) {
    data.clear();
    FileChunks file;
    Outcome opened = file.Open(path);
    if (!opened.Ok)
        return opened;
    for (;;) {
        std::string_view chunk;
        Outcome read = file.Next(chunk);
        if (!read.Ok)
            return read;
        if (chunk.empty())
            return Outcome::Success();
        if (data.size() + chunk.size() > maxBytes) {
            data.clear();
            return Outcome::Failure(tooLarge);
        }
        data.append(chunk);
    }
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

constexpr int MaxLinkHops = 40;

// The file that path stands for once every symbolic link on the way has been followed: the
// link's target even when that does not exist yet (a dangling link). False for a loop.
bool LinkTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string next(static_cast<std::size_t>(st.st_size) + 256, '\0');
        ssize_t n = readlink(target.c_str(), next.data(), next.size());
        if (n < 0)
            return true;
        next.resize(static_cast<std::size_t>(n));
        if (next.empty() || next[0] != '/') {
            auto slash = target.rfind('/');
            next =
                (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + next;
        }
        target = next;
    }
    return false;
}

} // namespace

Outcome ReplaceFile(const std::string& path, std::string_view data) {
    // Replace what a symbolic link points at, not the link itself.
    std::string target;
    if (!LinkTarget(path, target))
        return Outcome::Failure(FileErrorMessage(ELOOP));
    struct stat old {};
    bool hadOld = stat(target.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode))
        return Outcome::Failure(FileErrorMessage(EACCES));
    // The temporary file's rename would replace a file the user may not write, or one made
    // read-only (no write permission for anyone, which holds even for the superuser).
    if (hadOld && ((old.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0))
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
    // Best effort on a file just made: at worst the new file keeps the owner-only mode.
    (void)fchmod(fd, mode);

    Outcome written = WriteAll(fd, data);
    if (written.Ok && fsync(fd) != 0)
        written = Outcome::Failure(FileErrorMessage(errno));
    if (close(fd) != 0 && written.Ok)
        written = Outcome::Failure(FileErrorMessage(errno));
    if (written.Ok && rename(temp.c_str(), target.c_str()) != 0)
        written = Outcome::Failure(FileErrorMessage(errno));
    if (!written.Ok)
        (void)unlink(temp.c_str()); // the failure above is what the caller reports
    return written;
}

} // namespace devprog
