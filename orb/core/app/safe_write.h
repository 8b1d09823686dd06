// Replacing a file's contents so that a crash, a full disk or a killed process never
// leaves it half written: the text goes to a temporary file beside it, is flushed to disk
// and then renamed over the old file, which stays intact until that moment.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "orb/core/app/result.h"

namespace orb::app {

// The file that path names once its symbolic links are followed, the last of which may name a
// file that does not exist yet (a dangling link); path itself when it is no link.
std::filesystem::path LinkTarget(const std::string& path);

// Creates the directory that will hold target when it is missing.
Result MakeParentDirectory(const std::filesystem::path& target);

// Writes text to path as described above. A symbolic link is written through to its target,
// which is created when the link dangles; the link stays. Only a regular file is replaced:
// anything else at path or at the link's end (a device, FIFO, directory) is refused and left
// as it is. An existing file keeps its permission bits, a new one gets 0644. The failure
// names the file and the system's reason.
Result WriteFileSafely(const std::string& path, std::string_view text);

} // namespace orb::app
