#include "sim/link_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr int TemporaryNameAttempts = 100;

std::string RandomSuffix() {
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return {};
    }
    static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV";
    std::string suffix;
    for (unsigned char byte : bytes) {
        suffix += Digits[byte % 58];
    }
    return suffix;
}

// Creates a symlink to target beside link under a fresh random name, as mkstemp does for
// files: a name that already exists is never reused, another one is drawn.
orb::app::Result CreateTemporaryLink(const std::string& link, const std::string& target,
                                     std::string& temporary) {
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        const std::string suffix = RandomSuffix();
        if (suffix.empty()) {
            break;
        }
        temporary = link + ".tmp-" + suffix;
        if (::symlink(target.c_str(), temporary.c_str()) == 0) {
            return orb::app::Result::Success();
        }
        if (errno != EEXIST) {
            return orb::app::Result::Failure("cannot create a link beside " + link + ": " +
                                             std::strerror(errno));
        }
    }
    return orb::app::Result::Failure("cannot find a free temporary name beside " + link);
}

orb::app::Result NotASymlink(const std::string& link) {
    return orb::app::Result::Failure(link + " exists and is not a symlink; not replacing it");
}

bool IsSymlink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Moves temporary onto link when link is absent (never replacing what appears meanwhile),
// or swaps the two when link is a symlink and then removes the old link; whatever else
// turned up at link is swapped back and refused.
orb::app::Result MoveIntoPlace(const std::string& temporary, const std::string& link) {
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        struct stat info {};
        if (::lstat(link.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                return orb::app::Result::Failure("cannot look at " + link + ": " +
                                                 std::strerror(errno));
            }
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, link.c_str(),
                            RENAME_NOREPLACE) == 0) {
                return orb::app::Result::Success();
            }
            if (errno == EEXIST) {
                continue; // something appeared at link: look again
            }
        } else if (!S_ISLNK(info.st_mode)) {
            return NotASymlink(link);
        } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, link.c_str(),
                               RENAME_EXCHANGE) == 0) {
            if (IsSymlink(temporary)) {
                (void)::unlink(temporary.c_str()); // the old link, swapped out
                return orb::app::Result::Success();
            }
            // The symlink was replaced by another file just before the swap: put it back.
            ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
            return NotASymlink(link);
        } else if (errno == ENOENT) {
            continue; // the old link went away: place the new one as for an absent path
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return orb::app::Result::Failure("cannot create link " + link + ": " +
                                             std::strerror(errno));
        }
        // A file system without atomic exchange: the check above and a plain rename.
        if (::rename(temporary.c_str(), link.c_str()) == 0) {
            return orb::app::Result::Success();
        }
        return orb::app::Result::Failure("cannot create link " + link + ": " +
                                         std::strerror(errno));
    }
    return orb::app::Result::Failure("cannot create link " + link + ": it keeps changing");
}

} // namespace

orb::app::Result PlaceSymlink(const std::string& link, const std::string& target) {
    std::string temporary;
    orb::app::Result created = CreateTemporaryLink(link, target, temporary);
    if (!created) {
        return created;
    }
    orb::app::Result placed = MoveIntoPlace(temporary, link);
    if (!placed) {
        (void)::unlink(temporary.c_str()); // the failure is in placed
    }
    return placed;
}

} // namespace sim
