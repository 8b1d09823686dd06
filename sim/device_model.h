// The emulated device as the core sees it: program size, data EEPROM, and for every data
// address the register it reaches (banks and mirrors resolved) and what kind of register
// that is. Built from a DEVICE.TBL entry plus the small feature table of this folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/instruction_set.h"

namespace orb::app {
struct DeviceInfo;
}

namespace sim {

enum class RegisterKind : std::uint8_t {
    Unimplemented, // reads 0, writes ignored
    Ram,           // holds what is written (Mask bits only)
    Indf,
    Tmr0,
    Pcl,
    Status,
    Fsr,
    Port, // Port names the port (0 = A ... 4 = E)
    Tris, // 14-bit core TRIS register in the file
    Pclath,
    Intcon,
    OptionReg, // 14-bit core OPTION register in the file
    EeData,
    EeAdr,
    EeCon1,
    EeCon2,
    PeripheralFlags, // PIR/PIE: read back what was written, and may request an interrupt
    Peripheral,      // a register of an on-chip peripheral: Port holds its PeripheralRegister
};

struct RegisterRoute {
    RegisterKind Kind = RegisterKind::Unimplemented;
    std::uint8_t Mask = 0xFF; // implemented bits
    std::uint8_t Port = 0;    // for Port and Tris
    std::uint16_t Target = 0; // the canonical address the route leads to
};

inline constexpr std::size_t DataAddressCount = 512;
inline constexpr std::size_t PortCount = 5;
inline constexpr std::size_t MaxEepromBytes = 512;

// Host addresses of the 12-bit core's registers outside the file.
struct OutsideRegisters {
    std::uint16_t W = 0x80;
    std::uint16_t Option = 0x81;
    std::array<std::uint16_t, 3> Tris{0x85, 0x86, 0x87}; // TRISA, TRISB, TRISC
};

struct DeviceModel {
    std::string Name; // as in DEVICE.TBL after "PIC16C", e.g. "54" or "F84"; "generic" for XX
    CoreFamilyKind Core = CoreFamilyKind::MidRange14;
    std::uint16_t ProgramTop = 0x3FF;
    std::uint16_t EepromBytes = 0; // 0 = no data EEPROM
    std::uint16_t RamStart = 0;
    std::uint16_t RamEnd = 0;
    std::uint16_t Ram1Start = 0;
    std::uint16_t Ram1End = 0;
    std::array<RegisterRoute, DataAddressCount> Routes{};
    std::array<std::uint8_t, PortCount> PortMask{}; // pins present per port (0 = no port)
    bool BankedFile12 = false;      // FSR bits 5-6 select the bank of 0x10-0x1F (2 KB 12-bit parts)
    std::uint8_t FsrUnusedBits = 0; // bits of FSR that read as 1 (12-bit core)
    bool EepromInterrupt = false;   // INTCON bit 6 enables the EEPROM write interrupt
    // INTCON bit 6 enables the A/D interrupt, whose flag is ADCON0 bit 1 (16C71 family).
    bool AdcInterrupt = false;
    bool ParallelSlavePort = false; // PORTD doubles as a parallel slave port (TRISE bits 7-4)
    // PIR1/PIR2 and PIE1/PIE2 addresses (0 = none): their flags request an interrupt when
    // INTCON bit 6 (PEIE) is set.
    std::array<std::uint16_t, 2> Pir{};
    std::array<std::uint16_t, 2> Pie{};
    OutsideRegisters Outside;
    std::uint32_t TypeCode = 0; // TypeHigh * 256 + TypeLow
    std::uint16_t MemberCode = 0;
};

// The device the XX emulator runs when it knows only the program size: the 14-bit core's
// own registers, every other data address RAM, 256 bytes of data EEPROM reachable from
// the host only.
DeviceModel GenericCore14(std::uint16_t programTop);

// A 12-bit device of the given program size without DEVICE.TBL data (16C54-like layout).
DeviceModel GenericCore12(std::uint16_t programTop);

// The device of a DEVICE.TBL entry named name (the text after "PIC16C").
DeviceModel ModelFromDeviceInfo(const std::string& name, const orb::app::DeviceInfo& info);

} // namespace sim
