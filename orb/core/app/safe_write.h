// Replacing a file's contents so that a crash, a full disk or a killed process never
// leaves it half written: the text goes to a temporary file beside it, is flushed to disk
// and then renamed over the old file, which stays intact until that moment.
#pragma once

#include <string>
#include <string_view>

#include "orb/core/app/result.h"

namespace orb::app {

// Writes text to path as described above. A symbolic link is written through (the link
// stays); an existing file keeps its permission bits, a new one gets 0644. The failure
// names the file and the system's reason.
Result WriteFileSafely(const std::string& path, std::string_view text);

} // namespace orb::app
