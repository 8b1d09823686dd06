// The --link symlink: placed atomically under a temporary name nobody can predict, then
// moved onto the link path only while that path is absent or a symlink, so neither a
// planted name nor a file appearing at the last moment is ever replaced.
#pragma once

#include <string>

#include "orb/core/app/result.h"

namespace sim {

// Points link at target. An existing symlink at link is replaced; any other kind of file
// there is refused and left as it was.
orb::app::Result PlaceSymlink(const std::string& link, const std::string& target);

} // namespace sim
