// The two cores ORB debugs. The emulator reports its core through identification and each
// DEVICE.TBL row names the core of its part; both carry it as a number, which is the
// underlying value here (0 the 12-bit core, 2 the 14-bit core).
#pragma once

#include <cstdint>
#include <optional>

namespace orb::app {

enum class CoreFamilyKind : std::uint8_t {
    Baseline12 = 0, // PIC16C5x: 12-bit instructions, 32-register banks
    MidRange14 = 2, // PIC16Cxx: 14-bit instructions, 128-register banks
};

// The core a DEVICE.TBL family number stands for; empty for a number that names neither.
constexpr std::optional<CoreFamilyKind> CoreFamilyOfNumber(std::uint32_t number) {
    if (number == static_cast<std::uint32_t>(CoreFamilyKind::Baseline12))
        return CoreFamilyKind::Baseline12;
    if (number == static_cast<std::uint32_t>(CoreFamilyKind::MidRange14))
        return CoreFamilyKind::MidRange14;
    return std::nullopt;
}

} // namespace orb::app
