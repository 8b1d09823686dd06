// Everything one devprog run keeps: the image being edited and programmed, what was last read
// back from the device, the current chip entry, the file name field, the command-line options
// and the memory cursor. One Session lives for the whole process and is passed by reference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devprog/chip_list.h"

namespace devprog {

constexpr std::size_t ImageCapacity = 4096;
constexpr std::size_t FileNameField = 64;

struct ChipImage {
    std::array<uint16_t, ImageCapacity> ImageWords{};
    std::array<uint16_t, 4> ImageIds{};
    uint16_t ImageFuses = 0xFFFF;
    uint16_t ImageChipCode = 0xFFFF;
};

struct ReadbackImage {
    std::array<uint16_t, ImageCapacity> Words{};
    std::array<uint16_t, 4> Ids{};
    uint16_t Fuses = 0xFFFF;
};

// The selected ChipList row with its fields copied out.
struct CurrentChip {
    std::size_t Index = 0;
    uint16_t ChipWords = 0;
    uint16_t ChipFlags = 0;
    uint16_t ChipFuseMask = 0;

    bool Has(uint16_t flag) const { return (ChipFlags & flag) != 0; }
    // Words the memory cursor can reach: the program words and, on DataEeprom devices, the
    // data EEPROM words behind them.
    uint16_t Limit() const;
    uint16_t WordMask() const { return Has(Core14) ? 0x3FFF : 0x0FFF; }
    // The bits an ID word keeps: a character on 14-bit devices, a digit on 12-bit ones.
    uint16_t IdMask() const { return Has(Core14) ? 0x7F : 0x0F; }
};

struct Options {
    bool BatchMode = false;    // /P
    bool ProgramOnly = false;  // /O
    bool NoEraseCheck = false; // /D
    bool MonoColours = false;  // /M
};

struct Session {
    ChipImage Image;
    ReadbackImage Readback;
    CurrentChip Chip;
    Options Opts;
    // The file name field: 64 characters, the name runs up to the first space.
    std::array<char, FileNameField> HexFileName;
    bool FileNameGiven = false;
    uint8_t ErrorCount = 0;
    // Whether the last ReadHexFile found exactly the two bytes of a device record.
    bool DeviceCodeLoaded = false;
    // The device code of that record, also when no entry of the chip list has it.
    uint16_t LoadedDeviceCode = 0xFFFF;
    uint16_t MemoryCursor = 0;
    uint16_t MemoryTop = 0;

    Session() { HexFileName.fill(' '); }
    std::string FileName() const;
    void SetFileName(std::string_view name);
};

} // namespace devprog
