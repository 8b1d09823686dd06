// The unattended run of the /P option: load the file, check the erasure, program and verify
// the memories, program the fuses, one line per step on the given output; the result is the
// process exit code (0 programmed, 1 failed).
#pragma once

#include <ostream>

#include "devprog/programmer_link.h"
#include "devprog/session.h"

namespace devprog {

int BatchRun(Session& session, ProgrammerLink& link, std::ostream& out);

} // namespace devprog
