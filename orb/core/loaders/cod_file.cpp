// The COD debug file of MPASM, MPC and CCS (and gpasm): 512-byte blocks, block 0 the
// directory, 16-bit fields little-endian. Symbols come from the short symbol table or, in
// files that have none (gpasm), from the long one; the line table maps addresses to lines.
#include <array>
#include <string>

#include "orb/core/loaders/debug_info.h"

namespace orb::loaders {

namespace {

constexpr std::size_t BlockSize = 512;
using Block = std::array<std::uint8_t, BlockSize>;

// Directory fields.
constexpr std::size_t SymbolFirstAt = 426;
constexpr std::size_t SymbolLastAt = 428;
constexpr std::size_t LineFirstAt = 434;
constexpr std::size_t LineLastAt = 436;
constexpr std::size_t LongSymbolFirstAt = 462;
constexpr std::size_t LongSymbolLastAt = 464;

// Short symbol entries: 32 of 16 bytes a block.
constexpr std::size_t SymbolEntrySize = 16;
constexpr std::size_t SymbolNameMax = 12;
constexpr std::size_t SymbolTypeAt = 13;
constexpr std::size_t SymbolValueAt = 14;

// Line entries: 85 of 6 bytes a block.
constexpr std::size_t LineEntries = 85;
constexpr std::size_t LineEntrySize = 6;

// Places of the 14-bit core that are not program memory, where gpasm and gplink give
// __idlocs, __config (org 0x2007) and DE lines their line entries: the ID locations and
// the configuration word, and the data EEPROM.
constexpr unsigned ConfigAreaFirst = 0x2000;
constexpr unsigned ConfigAreaLast = 0x2007;
constexpr unsigned EepromDataFirst = 0x2100;
constexpr unsigned EepromDataLast = 0x21FF;

bool IsProgramMemory(unsigned address) {
    return !(address >= ConfigAreaFirst && address <= ConfigAreaLast) &&
           !(address >= EepromDataFirst && address <= EepromDataLast);
}

constexpr std::string_view NoLineInfoCaption = "Error";

unsigned Le16(const Block& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

bool ReadBlock(std::istream& in, unsigned number, Block& block) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(number) * static_cast<std::streamoff>(BlockSize));
    in.read(reinterpret_cast<char*>(block.data()), BlockSize);
    return in.gcount() == static_cast<std::streamsize>(BlockSize);
}

void AddCodSymbol(app::Workspace& ws, std::string_view name, unsigned type, std::uint16_t value,
                  std::size_t& symbolCount, std::size_t& labelCount) {
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 13:
    case 47:
    case 139:
        AddSymbol(ws, symbolCount, name, static_cast<std::uint8_t>(type), value);
        break;
    case 18:
    case 46:
        AddLabel(ws, labelCount, name, value);
        break;
    default:
        break;
    }
}

std::string_view NameAt(const Block& b, std::size_t at, std::size_t length) {
    return {reinterpret_cast<const char*>(b.data()) + at, length};
}

void ReadShortSymbols(const Block& b, app::Workspace& ws, std::size_t& symbolCount,
                      std::size_t& labelCount) {
    for (std::size_t at = 0; at + SymbolEntrySize <= BlockSize; at += SymbolEntrySize) {
        const std::size_t length = b[at];
        if (length == 0)
            break;
        AddCodSymbol(ws, NameAt(b, at + 1, std::min(length, SymbolNameMax)), b[at + SymbolTypeAt],
                     static_cast<std::uint16_t>(Le16(b, at + SymbolValueAt)), symbolCount,
                     labelCount);
    }
}

// Entries of a length byte, the name, a 16-bit type and a 32-bit big-endian value.
void ReadLongSymbols(const Block& b, app::Workspace& ws, std::size_t& symbolCount,
                     std::size_t& labelCount) {
    std::size_t at = 0;
    while (at < BlockSize) {
        const std::size_t length = b[at];
        if (length == 0 || at + 1 + length + 6 > BlockSize)
            break;
        const std::size_t typeAt = at + 1 + length;
        const unsigned value = static_cast<unsigned>(b[typeAt + 2]) << 24 | b[typeAt + 3] << 16 |
                               b[typeAt + 4] << 8 | b[typeAt + 5];
        AddCodSymbol(ws, NameAt(b, at + 1, length), Le16(b, typeAt),
                     static_cast<std::uint16_t>(value), symbolCount, labelCount);
        at = typeAt + 6;
    }
}

bool IsUsedLineFlag(unsigned flags) {
    return flags == 0x00 || flags == 0x10 || flags == 0x40 || flags == 0x80 || flags == 0xC0;
}

bool ReadLineBlock(const Block& b, app::Workspace& ws) {
    for (std::size_t i = 0; i < LineEntries; ++i) {
        const std::size_t at = i * LineEntrySize;
        const unsigned file = b[at];
        const unsigned flags = b[at + 1];
        const unsigned line = Le16(b, at + 2);
        const unsigned address = Le16(b, at + 4);
        if (file != 0 || line == 0 || !IsUsedLineFlag(flags))
            continue;
        if (!IsProgramMemory(address))
            continue; // no program word there: no line to map
        if (address >= ws.ProgramImage.size())
            return false;
        ws.ProgramImage[address].SourceLine = static_cast<std::int32_t>(line);
    }
    return true;
}

} // namespace

bool ReadCodFile(std::istream& in, app::Workspace& ws, UiPort& ui, std::size_t& symbolCount,
                 std::size_t& labelCount) {
    Block directory{};
    if (!ReadBlock(in, 0, directory))
        return false;
    Block block{};

    // Block 0 is the directory itself, so a first block of 0 means the table is absent.
    const unsigned shortFirst = Le16(directory, SymbolFirstAt);
    const unsigned longFirst = Le16(directory, LongSymbolFirstAt);
    if (shortFirst != 0) {
        for (unsigned n = shortFirst; n <= Le16(directory, SymbolLastAt); ++n) {
            if (!ReadBlock(in, n, block))
                return false;
            ReadShortSymbols(block, ws, symbolCount, labelCount);
        }
    } else if (longFirst != 0) {
        for (unsigned n = longFirst; n <= Le16(directory, LongSymbolLastAt); ++n) {
            if (!ReadBlock(in, n, block))
                return false;
            ReadLongSymbols(block, ws, symbolCount, labelCount);
        }
    }

    const unsigned lineFirst = Le16(directory, LineFirstAt);
    if (lineFirst == 0) {
        ui.SetBusyCursor(false);
        ui.Beep(BeepKind::Warning);
        ui.MessageBox(NoLineInfoText, NoLineInfoCaption, MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    for (unsigned n = lineFirst; n <= Le16(directory, LineLastAt); ++n) {
        if (!ReadBlock(in, n, block) || !ReadLineBlock(block, ws))
            return false;
    }
    return true;
}

} // namespace orb::loaders
