// The devices the programmer knows: one constant row per device, in the order the screen lists
// them and D / Ctrl-D steps through them. Rows are found again by their device code, the word a
// HEX file carries at byte address 0xFFFE.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace devprog {

// Bits of ChipFlags above the protect style (bits 0 to 2).
constexpr uint16_t ProtectStyleMask = 0x007;
constexpr uint16_t Core14 = 0x008;
constexpr uint16_t Serial12 = 0x010;
constexpr uint16_t OscIrcHs = 0x020;
constexpr uint16_t CalibrationArea = 0x040;
constexpr uint16_t DataEeprom = 0x080;
constexpr uint16_t HasWatchdog = 0x100;
constexpr uint16_t TimerActiveLow = 0x200;
constexpr uint16_t HasBrownout = 0x400;
constexpr uint16_t NeedsAdapter = 0x800;

// Words of data EEPROM that follow the program words on DataEeprom devices.
constexpr uint16_t DataEepromWords = 64;
// First device address of the calibration area that a CalibrationArea entry edits.
constexpr uint16_t CalibrationBase = 0xFC0;

struct ChipEntry {
    std::string_view ChipName;
    uint16_t ChipCode;
    uint16_t ChipWords;
    uint16_t ChipFlags;
    uint16_t ChipFuseMask;
};

constexpr std::size_t ChipCount = 39;
extern const std::array<ChipEntry, ChipCount> ChipList;

// Index of the entry with this device code, if any.
std::optional<std::size_t> FindChip(uint16_t code);
// Index of the entry with this name (as shown on the screen, case-insensitive), if any.
std::optional<std::size_t> FindChipByName(std::string_view name);

inline int ProtectStyle(uint16_t flags) {
    return flags & ProtectStyleMask;
}

} // namespace devprog
