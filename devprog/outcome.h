// The result of a devprog operation: success, or failure with the message the user sees.
// Operations never print; the caller shows the message where the screen or batch run wants it.
// It is the result type of the whole tree (app::Result), [[nodiscard]] like it.
#pragma once

#include "orb/core/app/result.h"

namespace devprog {

using Outcome = orb::app::Result;

} // namespace devprog
