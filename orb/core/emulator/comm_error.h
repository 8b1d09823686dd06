// What a failed transaction means, decided by its command: silence for identify, a silent
// port reopen for the oscillator command, a status message for step and halt, and the
// communication error dialog (then the emulator counts as lost) for everything else.
// ResetEmulator is File > Reset Tarnwick, the user's way back.
#pragma once

#include <cstdint>
#include <string_view>

#include "orb/core/link/link.h"

namespace orb::emulator {

inline constexpr std::string_view TextResetOrSleep = "Processor RESET or SLEEP!";
inline constexpr std::string_view TextCommError = "Communication Error!";
inline constexpr std::string_view TextResetting = "Resetting Tarnwick...";

enum class FailureStage : int {
    NotWritten = 1, // the request could not be written
    ShortReply = 2, // fewer reply bytes arrived than expected
};

struct FailedTransaction {
    std::uint8_t Command = 0;
    std::uint16_t Param1 = 0; // 0 when unused
    std::uint16_t Param2 = 0;
    int Expected = 0;
    int Received = 0;
    FailureStage Stage = FailureStage::ShortReply;
};

// Called by Transact only, which then returns false.
void HandleCommError(link::Link& link, const FailedTransaction& failure);

// The line hung up or failed while the host waited for command's answer outside a
// transaction (the halt notice after Go): reported like a reply that stopped after
// received of expected bytes.
void ReportLineLost(link::Link& link, std::uint8_t command, int expected, int received);

// File > Reset Tarnwick: identify again and, with a project open, require a new bring-up.
void ResetEmulator(link::Link& link);

} // namespace orb::emulator
