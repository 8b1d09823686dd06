// The command line of tarnwick-sim: emulator model and its configuration, the link (a new
// pseudo-terminal or a given tty), pacing, the command log, stimulus and the fault
// switches tests use. Parsing never exits or prints; the caller reports the message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/emulator.h"
#include "sim/stimulus.h"

namespace sim {

struct Fault {
    enum class Kind {
        NoReply,    // the command gets no answer
        ShortReply, // only Amount bytes of the answer are sent
        DelayReply, // the answer is sent Amount milliseconds late
        Garbage,    // Amount garbage bytes follow the answer
    };
    Kind Type = Kind::NoReply;
    std::uint8_t Code = 0;
    unsigned Amount = 0;
    unsigned Occurrence = 0; // 1-based: only that occurrence of the command; 0 = every one
};

struct ServerOptions {
    EmulatorConfig Emulator;
    std::string LinkPath;      // symlink to the new pseudo-terminal
    std::string TtyPath;       // serve an existing tty instead of a pseudo-terminal
    std::string UsartLinkPath; // symlink to the pseudo-terminal of the target's USART
    std::string SpiLinkPath;   // symlink to the pseudo-terminal of the target's SPI
    std::string LogPath;
    unsigned LineRate = 0; // 0 = no pacing
    bool Realtime = false;
    std::vector<StimulusEvent> Stimulus;
    std::vector<Fault> Faults;
    std::optional<std::uint64_t> StopAfterBytes;
    bool Help = false;
};

struct OptionsParse {
    bool Ok = true;
    std::string Message;
    ServerOptions Options;
};

// args without the program name.
OptionsParse ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

} // namespace sim
