// The current device's description from DEVICE.TBL and the Halvard oscillator values
// looked up beside it. All zero until a device is loaded; ProgramTop == 0 means none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "orb/core/app/core_family.h"

namespace orb::app {

inline constexpr std::size_t MaxSpecialRegisters = 128;
inline constexpr std::uint16_t UndefinedResetValue = 256; // "XX" in the table
// WatchdogOption values: 0 no watchdog to choose; 1 watchdog enable in bit 2 of the
// configuration word and the oscillator in bits 0-1; WatchdogAtBit3 watchdog enable in bit
// 3 and the oscillator in bits 0-2 (PIC16C505).
inline constexpr std::uint8_t WatchdogAtBit3 = 2;

struct SpecialRegister {
    std::string Name; // up to 10 characters; empty ends the list; "+" prefix ends the shown ones
    std::uint16_t Address = 0;
    std::uint16_t ResetValue = 0; // UndefinedResetValue when undefined
    std::uint8_t DisplayCode = 0; // F0/F2: 2 hex digits + binary, F1: 3 hex digits, else 4
};

struct DeviceInfo {
    std::uint16_t ProgramTop = 0;
    std::uint16_t RamStart = 0;
    std::uint16_t RamEnd = 0;
    std::uint16_t Ram1Start = 0;
    std::uint16_t Ram1End = 0;
    std::uint16_t EepromSize = 0; // highest data EEPROM address; 0 = none
    // The part's core; empty when the table's family number names neither core.
    std::optional<CoreFamilyKind> Family = CoreFamilyKind::Baseline12;
    // The table's family number itself: on a Halvard, the family POD the part needs.
    std::uint16_t FamilyCode = 0;
    std::uint16_t MemberCode = 0;
    std::uint16_t TypeLow = 0;
    std::uint16_t TypeHigh = 0;
    std::uint8_t WatchdogOption = 0;
    // MaxSpecialRegisters entries plus the empty one that ends a full list.
    std::array<SpecialRegister, MaxSpecialRegisters + 1> Registers{};
};

// Results of the oscillator lookup for the Halvard model.
struct OscillatorInfo {
    std::array<std::uint8_t, 3> OscCodes{};
    std::uint8_t OscFlag = 0;
    double FrequencyHz = 0.0;
};

} // namespace orb::app
