// Which ports the programmer is searched on: /dev/parport0 to /dev/parport2 (the PC's printer
// port table), or the comma-separated entries of DEVPROG_PORTS, where "sim:FILE[:switches]"
// is the simulated programmer and an empty entry ends the table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devprog/clock.h"
#include "devprog/programmer_link.h"

namespace devprog {

// The entries of DEVPROG_PORTS (`setting`), or the default list when it is null.
std::vector<std::string> PortEntries(const char* setting);

// Opens entries as ppdev ports or simulated programmers; `report` gets the reason an entry
// could not be opened (a missing /dev/parportN is not reported: most machines have none).
PortOpener MakePortOpener(const Clock& clock, std::function<void(const std::string&)> report);

} // namespace devprog
