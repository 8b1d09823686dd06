// Ctrl+C in orb-cli. The first interrupt of a command is noted and made visible to the
// waits through a descriptor (a self-pipe), so that a running target is halted and the
// command ends; a second one before the next command ends orb-cli at once (status 130),
// after removing the simulator's link directory (the simulator itself ends with orb-cli).
// SIGTERM and SIGHUP end it the same way (status 128 + the signal).
// A signal handler reaches only static state, so this is the one place of the process
// that keeps it.
#pragma once

#include <string>

namespace orb::cli {

inline constexpr int InterruptExitStatus = 130;

class Interrupts {
public:
    // Installs the handlers of SIGINT (system calls it interrupts are not restarted),
    // SIGTERM and SIGHUP.
    static void Install();
    // Readable from the first interrupt until Take.
    static int Descriptor();
    // Whether an interrupt arrived since the last Take; empties the descriptor.
    static bool Take();
    // A new command: the next interrupt is a first one again.
    static void Rearm();
    // The directory the quitting interrupt removes (with the link in it); empty for none.
    static void SetLinkToRemove(const std::string& linkPath);
};

} // namespace orb::cli
