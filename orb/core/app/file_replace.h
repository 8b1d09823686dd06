// Replacing a file's content so that a crash or a full disk never leaves it half written:
// the new content goes to a temporary file beside it, is flushed to disk and renamed over
// the old one, which therefore holds either the old or the new content at every moment.
#pragma once

#include <string>
#include <string_view>

#include "orb/core/app/result.h"

namespace orb::app {

// Writes content to path as described above. A symbolic link is written through (the link
// stays), missing directories are created, an existing file keeps its permission bits.
Result ReplaceFile(const std::string& path, std::string_view content);

} // namespace orb::app
