// What a failed transaction means, decided by its command: silence for identify, a silent
// port reopen for the oscillator command, a status message for step and halt, and the
// communication error dialog (then the emulator counts as lost) for everything else, and for
// any command once the line itself is gone (a simulated emulator that ended, an adapter
// pulled out). The dialog says in words what failed.
// Emulator::HandleCommError decides; Emulator::ResetEmulator is File > Reset Tarnwick, the
// user's way back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// What failed, in words, for the dialog: the line gone (with lineEnd, why, when known), the
// request not written, no reply, or a short reply with its count; commErr names the line's
// receive errors besides.
std::string FailureWords(const FailedTransaction& failure, std::uint16_t commErr,
                         std::string_view lineEnd);

} // namespace orb::emulator
