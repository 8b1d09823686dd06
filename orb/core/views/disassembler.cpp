#include "orb/core/views/disassembler.h"

#include <cstdio>
#include <span>

namespace orb::views {

namespace {

// How the operands of a matched word are printed after its mnemonic field.
enum class Operands {
    None,         // the mnemonic is the whole text
    Register,     // f
    RegisterDest, // f,d
    RegisterBit,  // f,b
    Literal,      // k, 2 hex digits
    Call8,        // the 12-bit CALL's 8-bit target, printed like a literal
    Target3,      // branch target, 3 hex digits
};

struct Pattern {
    std::uint16_t Mask;
    std::uint16_t Match;
    const char* Mnemonic; // with its trailing blanks
    Operands Format;
};

// Field positions of one core.
struct Fields {
    std::uint16_t WordMask;
    std::uint16_t RegisterMask; // f at bits 0..
    int DestShift;              // d
    int BitShift;               // b (3 bits)
    std::uint16_t TargetMask;   // a for Target3
    std::uint16_t PageMask;     // the bits of the instruction's address that a branch keeps
};

// 12-bit core. Exact words first; the register-and-destination instructions from SUBWF
// to SWAPF have an 8-character mnemonic field, all others 9.
constexpr Pattern Core12[] = {
    {0xFFF, 0x000, "NOP", Operands::None},
    {0xFFF, 0x002, "OPTION", Operands::None},
    {0xFFF, 0x003, "SLEEP", Operands::None},
    {0xFFF, 0x004, "CLRWDT", Operands::None},
    {0xFFF, 0x005, "TRIS     A", Operands::None},
    {0xFFF, 0x006, "TRIS     B", Operands::None},
    {0xFFF, 0x007, "TRIS     C", Operands::None},
    {0xFE0, 0x020, "MOVWF    ", Operands::Register},
    {0xFE0, 0x040, "CLRW", Operands::None},
    {0xFE0, 0x060, "CLRF     ", Operands::Register},
    {0xFC0, 0x080, "SUBWF   ", Operands::RegisterDest},
    {0xFC0, 0x0C0, "DECF    ", Operands::RegisterDest},
    {0xFC0, 0x100, "IORWF   ", Operands::RegisterDest},
    {0xFC0, 0x140, "ANDWF   ", Operands::RegisterDest},
    {0xFC0, 0x180, "XORWF   ", Operands::RegisterDest},
    {0xFC0, 0x1C0, "ADDWF   ", Operands::RegisterDest},
    {0xFC0, 0x200, "MOVF    ", Operands::RegisterDest},
    {0xFC0, 0x240, "COMF    ", Operands::RegisterDest},
    {0xFC0, 0x280, "INCF    ", Operands::RegisterDest},
    {0xFC0, 0x2C0, "DECFSZ  ", Operands::RegisterDest},
    {0xFC0, 0x300, "RRF     ", Operands::RegisterDest},
    {0xFC0, 0x340, "RLF     ", Operands::RegisterDest},
    {0xFC0, 0x380, "SWAPF   ", Operands::RegisterDest},
    {0xFC0, 0x3C0, "INCFSZ   ", Operands::RegisterDest},
    {0xF00, 0x400, "BCF      ", Operands::RegisterBit},
    {0xF00, 0x500, "BSF      ", Operands::RegisterBit},
    {0xF00, 0x600, "BTFSC    ", Operands::RegisterBit},
    {0xF00, 0x700, "BTFSS    ", Operands::RegisterBit},
    {0xF00, 0x800, "RETLW    ", Operands::Literal},
    {0xF00, 0x900, "CALL     ", Operands::Call8},
    {0xE00, 0xA00, "GOTO     ", Operands::Target3},
    {0xF00, 0xC00, "MOVLW    ", Operands::Literal},
    {0xF00, 0xD00, "IORLW    ", Operands::Literal},
    {0xF00, 0xE00, "ANDLW    ", Operands::Literal},
    {0xF00, 0xF00, "XORLW    ", Operands::Literal},
};

constexpr Fields Fields12{0x0FFF, 0x1F, 5, 5, 0x1FF, 0x600};

// 14-bit core: every mnemonic field is 9 characters wide.
constexpr Pattern Core14[] = {
    {0x3FFF, 0x0000, "NOP", Operands::None},
    {0x3FFF, 0x0008, "RETURN", Operands::None},
    {0x3FFF, 0x0009, "RETFIE", Operands::None},
    {0x3FFF, 0x0062, "OPTION", Operands::None},
    {0x3FFF, 0x0063, "SLEEP", Operands::None},
    {0x3FFF, 0x0064, "CLRWDT", Operands::None},
    {0x3FFF, 0x0065, "TRIS     A", Operands::None},
    {0x3FFF, 0x0066, "TRIS     B", Operands::None},
    {0x3FFF, 0x0067, "TRIS     C", Operands::None},
    {0x3FFF, 0x0068, "TRIS     D", Operands::None},
    {0x3FFF, 0x0069, "TRIS     E", Operands::None},
    {0x3F80, 0x0080, "MOVWF    ", Operands::Register},
    {0x3F80, 0x0100, "CLRW", Operands::None},
    {0x3F80, 0x0180, "CLRF     ", Operands::Register},
    {0x3F00, 0x0200, "SUBWF    ", Operands::RegisterDest},
    {0x3F00, 0x0300, "DECF     ", Operands::RegisterDest},
    {0x3F00, 0x0400, "IORWF    ", Operands::RegisterDest},
    {0x3F00, 0x0500, "ANDWF    ", Operands::RegisterDest},
    {0x3F00, 0x0600, "XORWF    ", Operands::RegisterDest},
    {0x3F00, 0x0700, "ADDWF    ", Operands::RegisterDest},
    {0x3F00, 0x0800, "MOVF     ", Operands::RegisterDest},
    {0x3F00, 0x0900, "COMF     ", Operands::RegisterDest},
    {0x3F00, 0x0A00, "INCF     ", Operands::RegisterDest},
    {0x3F00, 0x0B00, "DECFSZ   ", Operands::RegisterDest},
    {0x3F00, 0x0C00, "RRF      ", Operands::RegisterDest},
    {0x3F00, 0x0D00, "RLF      ", Operands::RegisterDest},
    {0x3F00, 0x0E00, "SWAPF    ", Operands::RegisterDest},
    {0x3F00, 0x0F00, "INCFSZ   ", Operands::RegisterDest},
    {0x3C00, 0x1000, "BCF      ", Operands::RegisterBit},
    {0x3C00, 0x1400, "BSF      ", Operands::RegisterBit},
    {0x3C00, 0x1800, "BTFSC    ", Operands::RegisterBit},
    {0x3C00, 0x1C00, "BTFSS    ", Operands::RegisterBit},
    {0x3800, 0x2000, "CALL     ", Operands::Target3},
    {0x3800, 0x2800, "GOTO     ", Operands::Target3},
    {0x3C00, 0x3000, "MOVLW    ", Operands::Literal},
    {0x3C00, 0x3400, "RETLW    ", Operands::Literal},
    {0x3F00, 0x3800, "IORLW    ", Operands::Literal},
    {0x3F00, 0x3900, "ANDLW    ", Operands::Literal},
    {0x3F00, 0x3A00, "XORLW    ", Operands::Literal},
    {0x3F00, 0x3B00, "INVALID", Operands::None},
    {0x3E00, 0x3C00, "SUBLW    ", Operands::Literal},
    {0x3E00, 0x3E00, "ADDLW    ", Operands::Literal},
};

constexpr Fields Fields14{0x3FFF, 0x7F, 7, 7, 0x7FF, 0x1800};

// The name of an operand, or its number in `digits` hexadecimal digits.
std::string Operand(const std::string& name, unsigned value, int digits) {
    if (!name.empty())
        return name;
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string Decode(std::span<const Pattern> table, const Fields& fields, std::uint16_t word,
                   std::uint16_t address, const OperandNames* names) {
    const unsigned w = word & fields.WordMask;
    for (const Pattern& p : table) {
        if ((w & p.Mask) != p.Match)
            continue;
        const auto f = static_cast<std::uint16_t>(w & fields.RegisterMask);
        const auto file = [&] { return Operand(names ? names->RegisterName(f) : "", f, 2); };
        const auto code = [&](unsigned target, int digits) {
            const auto full = static_cast<std::uint16_t>((address & fields.PageMask) | target);
            return Operand(names ? names->CodeName(full) : "", target, digits);
        };
        std::string operands;
        switch (p.Format) {
        case Operands::None:
            break;
        case Operands::Register:
            operands = file();
            break;
        case Operands::RegisterDest:
            operands = file() + "," + std::to_string((w >> fields.DestShift) & 1);
            break;
        case Operands::RegisterBit:
            operands = file() + "," + std::to_string((w >> fields.BitShift) & 7);
            break;
        case Operands::Literal:
            operands = Operand("", w & 0xFF, 2);
            break;
        case Operands::Call8:
            operands = code(w & 0xFF, 2);
            break;
        case Operands::Target3:
            operands = code(w & fields.TargetMask, 3);
            break;
        }
        return std::string(p.Mnemonic) + operands;
    }
    return "???";
}

} // namespace

std::string Disassemble12(std::uint16_t word) {
    return Decode(Core12, Fields12, word, 0, nullptr);
}

std::string Disassemble14(std::uint16_t word) {
    return Decode(Core14, Fields14, word, 0, nullptr);
}

std::string DisassembleWord(app::CoreFamilyKind coreFamily, std::uint16_t word) {
    return coreFamily == app::CoreFamilyKind::Baseline12 ? Disassemble12(word)
                                                         : Disassemble14(word);
}

std::string DisassembleWord(app::CoreFamilyKind coreFamily, std::uint16_t word,
                            std::uint16_t address, const OperandNames& names) {
    return coreFamily == app::CoreFamilyKind::Baseline12
               ? Decode(Core12, Fields12, word, address, &names)
               : Decode(Core14, Fields14, word, address, &names);
}

} // namespace orb::views
