// What DEVICE.TBL does not say about a device: which ports it has, how its 14-bit banks
// are decoded and whether bank 1 mirrors the general purpose registers of bank 0. Looked
// up by the device name of DEVICE.TBL (the text after "PIC16C").
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sim {

struct PeripheralFeatures {
    std::string_view Name;
    std::array<std::uint8_t, 5> Ports; // pins present on ports A to E
    std::uint8_t Banks;                // 14-bit core: 2 (RP1 not decoded) or 4
    bool MirrorGpr;                    // bank 1 general purpose registers mirror bank 0
    bool EepromInterrupt;              // INTCON bit 6 enables the EEPROM write interrupt
};

// The entry for name (compared without regard to case), or nullptr when the device is not
// in the table.
const PeripheralFeatures* FindPeripheralFeatures(std::string_view name);

// The 40-pin parts whose PORTD doubles as a parallel slave port.
bool HasParallelSlavePort(std::string_view name);

// Defaults for a device missing from the table: ports A and B, two banks.
PeripheralFeatures DefaultPeripheralFeatures(bool core12);

} // namespace sim
