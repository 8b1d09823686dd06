#include "sim/instruction_set.h"

namespace sim {

namespace {

using K = OperandKind;

// Exact words first, so that the special encodings inside the register-operand ranges are
// found before the general patterns.
constexpr InstructionPattern Table12[] = {
    {0xFFF, 0x000, Op::Nop, K::None, "NOP"},
    {0xFFF, 0x002, Op::Option, K::None, "OPTION"},
    {0xFFF, 0x003, Op::Sleep, K::None, "SLEEP"},
    {0xFFF, 0x004, Op::Clrwdt, K::None, "CLRWDT"},
    {0xFFF, 0x005, Op::Tris, K::TrisPort, "TRIS"},
    {0xFFF, 0x006, Op::Tris, K::TrisPort, "TRIS"},
    {0xFFF, 0x007, Op::Tris, K::TrisPort, "TRIS"},
    {0xFE0, 0x020, Op::Movwf, K::File, "MOVWF"},
    {0xFFF, 0x040, Op::Clrw, K::None, "CLRW"},
    {0xFE0, 0x060, Op::Clrf, K::File, "CLRF"},
    {0xFC0, 0x080, Op::Subwf, K::FileDest, "SUBWF"},
    {0xFC0, 0x0C0, Op::Decf, K::FileDest, "DECF"},
    {0xFC0, 0x100, Op::Iorwf, K::FileDest, "IORWF"},
    {0xFC0, 0x140, Op::Andwf, K::FileDest, "ANDWF"},
    {0xFC0, 0x180, Op::Xorwf, K::FileDest, "XORWF"},
    {0xFC0, 0x1C0, Op::Addwf, K::FileDest, "ADDWF"},
    {0xFC0, 0x200, Op::Movf, K::FileDest, "MOVF"},
    {0xFC0, 0x240, Op::Comf, K::FileDest, "COMF"},
    {0xFC0, 0x280, Op::Incf, K::FileDest, "INCF"},
    {0xFC0, 0x2C0, Op::Decfsz, K::FileDest, "DECFSZ"},
    {0xFC0, 0x300, Op::Rrf, K::FileDest, "RRF"},
    {0xFC0, 0x340, Op::Rlf, K::FileDest, "RLF"},
    {0xFC0, 0x380, Op::Swapf, K::FileDest, "SWAPF"},
    {0xFC0, 0x3C0, Op::Incfsz, K::FileDest, "INCFSZ"},
    {0xF00, 0x400, Op::Bcf, K::FileBit, "BCF"},
    {0xF00, 0x500, Op::Bsf, K::FileBit, "BSF"},
    {0xF00, 0x600, Op::Btfsc, K::FileBit, "BTFSC"},
    {0xF00, 0x700, Op::Btfss, K::FileBit, "BTFSS"},
    {0xF00, 0x800, Op::Retlw, K::Literal, "RETLW"},
    {0xF00, 0x900, Op::Call, K::Target, "CALL"},
    {0xE00, 0xA00, Op::Goto, K::Target, "GOTO"},
    {0xF00, 0xC00, Op::Movlw, K::Literal, "MOVLW"},
    {0xF00, 0xD00, Op::Iorlw, K::Literal, "IORLW"},
    {0xF00, 0xE00, Op::Andlw, K::Literal, "ANDLW"},
    {0xF00, 0xF00, Op::Xorlw, K::Literal, "XORLW"},
};

constexpr InstructionPattern Table14[] = {
    {0x3F9F, 0x0000, Op::Nop, K::None, "NOP"},
    {0x3FFF, 0x0008, Op::Return, K::None, "RETURN"},
    {0x3FFF, 0x0009, Op::Retfie, K::None, "RETFIE"},
    {0x3FFF, 0x0062, Op::Option, K::None, "OPTION"},
    {0x3FFF, 0x0063, Op::Sleep, K::None, "SLEEP"},
    {0x3FFF, 0x0064, Op::Clrwdt, K::None, "CLRWDT"},
    {0x3FFF, 0x0065, Op::Tris, K::TrisPort, "TRIS"},
    {0x3FFF, 0x0066, Op::Tris, K::TrisPort, "TRIS"},
    {0x3FFF, 0x0067, Op::Tris, K::TrisPort, "TRIS"},
    {0x3F80, 0x0080, Op::Movwf, K::File, "MOVWF"},
    {0x3F80, 0x0100, Op::Clrw, K::None, "CLRW"},
    {0x3F80, 0x0180, Op::Clrf, K::File, "CLRF"},
    {0x3F00, 0x0200, Op::Subwf, K::FileDest, "SUBWF"},
    {0x3F00, 0x0300, Op::Decf, K::FileDest, "DECF"},
    {0x3F00, 0x0400, Op::Iorwf, K::FileDest, "IORWF"},
    {0x3F00, 0x0500, Op::Andwf, K::FileDest, "ANDWF"},
    {0x3F00, 0x0600, Op::Xorwf, K::FileDest, "XORWF"},
    {0x3F00, 0x0700, Op::Addwf, K::FileDest, "ADDWF"},
    {0x3F00, 0x0800, Op::Movf, K::FileDest, "MOVF"},
    {0x3F00, 0x0900, Op::Comf, K::FileDest, "COMF"},
    {0x3F00, 0x0A00, Op::Incf, K::FileDest, "INCF"},
    {0x3F00, 0x0B00, Op::Decfsz, K::FileDest, "DECFSZ"},
    {0x3F00, 0x0C00, Op::Rrf, K::FileDest, "RRF"},
    {0x3F00, 0x0D00, Op::Rlf, K::FileDest, "RLF"},
    {0x3F00, 0x0E00, Op::Swapf, K::FileDest, "SWAPF"},
    {0x3F00, 0x0F00, Op::Incfsz, K::FileDest, "INCFSZ"},
    {0x3C00, 0x1000, Op::Bcf, K::FileBit, "BCF"},
    {0x3C00, 0x1400, Op::Bsf, K::FileBit, "BSF"},
    {0x3C00, 0x1800, Op::Btfsc, K::FileBit, "BTFSC"},
    {0x3C00, 0x1C00, Op::Btfss, K::FileBit, "BTFSS"},
    {0x3800, 0x2000, Op::Call, K::Target, "CALL"},
    {0x3800, 0x2800, Op::Goto, K::Target, "GOTO"},
    {0x3C00, 0x3000, Op::Movlw, K::Literal, "MOVLW"},
    {0x3C00, 0x3400, Op::Retlw, K::Literal, "RETLW"},
    {0x3F00, 0x3800, Op::Iorlw, K::Literal, "IORLW"},
    {0x3F00, 0x3900, Op::Andlw, K::Literal, "ANDLW"},
    {0x3F00, 0x3A00, Op::Xorlw, K::Literal, "XORLW"},
    {0x3E00, 0x3C00, Op::Sublw, K::Literal, "SUBLW"},
    {0x3E00, 0x3E00, Op::Addlw, K::Literal, "ADDLW"},
};

} // namespace

std::span<const InstructionPattern> InstructionTable(CoreFamilyKind core) {
    if (core == CoreFamilyKind::Baseline12) {
        return Table12;
    }
    return Table14;
}

const InstructionPattern* FindPattern(CoreFamilyKind core, std::uint16_t word) {
    word &= WordMask(core);
    for (const InstructionPattern& pattern : InstructionTable(core)) {
        if ((word & pattern.Mask) == pattern.Match) {
            return &pattern;
        }
    }
    return nullptr;
}

DecodedInstruction Decode(CoreFamilyKind core, std::uint16_t word) {
    word &= WordMask(core);
    DecodedInstruction decoded;
    const InstructionPattern* pattern = FindPattern(core, word);
    if (pattern == nullptr) {
        return decoded;
    }
    const bool core12 = core == CoreFamilyKind::Baseline12;
    decoded.Operation = pattern->Operation;
    switch (pattern->Operands) {
    case K::None:
        break;
    case K::File:
        decoded.File = static_cast<std::uint8_t>(word & (core12 ? 0x1F : 0x7F));
        break;
    case K::FileDest:
        decoded.File = static_cast<std::uint8_t>(word & (core12 ? 0x1F : 0x7F));
        decoded.Bit = static_cast<std::uint8_t>((word >> (core12 ? 5 : 7)) & 1);
        break;
    case K::FileBit:
        decoded.File = static_cast<std::uint8_t>(word & (core12 ? 0x1F : 0x7F));
        decoded.Bit = static_cast<std::uint8_t>((word >> (core12 ? 5 : 7)) & 7);
        break;
    case K::Literal:
        decoded.Literal = word & 0xFF;
        break;
    case K::Target:
        if (core12) {
            decoded.Literal = pattern->Operation == Op::Call ? (word & 0xFF) : (word & 0x1FF);
        } else {
            decoded.Literal = word & 0x7FF;
        }
        break;
    case K::TrisPort:
        decoded.File = static_cast<std::uint8_t>(word & 0x07);
        break;
    }
    decoded.Plain =
        DispatchIndex(decoded.Operation, pattern->Operands == K::FileDest && decoded.Bit != 0);
    return decoded;
}

} // namespace sim
