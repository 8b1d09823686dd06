// Instruction decoding for the 12-bit (PIC16C5x) and 14-bit (PIC16Cxx) cores: one table per
// core of {mask, match, operation, operand kind}. The core decodes each program word once,
// when it is written, and executes the decoded form.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "orb/core/app/core_family.h"

namespace sim {

using orb::app::CoreFamilyKind;

enum class Op : std::uint8_t {
    Nop,
    Movwf,
    Clrw,
    Clrf,
    Subwf,
    Decf,
    Iorwf,
    Andwf,
    Xorwf,
    Addwf,
    Movf,
    Comf,
    Incf,
    Decfsz,
    Rrf,
    Rlf,
    Swapf,
    Incfsz,
    Bcf,
    Bsf,
    Btfsc,
    Btfss,
    Option,
    Sleep,
    Clrwdt,
    Tris,
    Retlw,
    Call,
    Goto,
    Movlw,
    Iorlw,
    Andlw,
    Xorlw,
    // 14-bit core only
    Return,
    Retfie,
    Sublw,
    Addlw,
    // A word that is no instruction of the core: executes as a one-cycle no-operation.
    Invalid,
};

enum class OperandKind : std::uint8_t {
    None,
    File,     // f
    FileDest, // f,d
    FileBit,  // f,b
    Literal,  // k (8 bits)
    Target,   // branch target (9 bits on the 12-bit core, 11 bits on the 14-bit core)
    TrisPort, // TRIS f with f the port register
};

struct InstructionPattern {
    std::uint16_t Mask;
    std::uint16_t Match;
    Op Operation;
    OperandKind Operands;
    std::string_view Mnemonic;
};

// The core's dispatch index of an operation: two per operation, the second for a register
// instruction whose result goes back to the register (d = 1).
constexpr std::uint8_t DispatchIndex(Op op, bool toFile) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(op) * 2 + (toFile ? 1 : 0));
}
// The dispatch index of an instruction at a breakpoint address.
inline constexpr std::uint8_t BreakHandler = DispatchIndex(Op::Invalid, true) + 1;

// A program word in the form the core executes: fields already extracted.
struct DecodedInstruction {
    Op Operation = Op::Invalid;
    std::uint8_t File = 0;                                  // f
    std::uint8_t Bit = 0;                                   // b, or d (1 = result to f)
    std::uint8_t Plain = DispatchIndex(Op::Invalid, false); // dispatch index of the operation
    std::uint16_t Literal = 0;                              // k or branch target
};

std::span<const InstructionPattern> InstructionTable(CoreFamilyKind core);

// The first pattern whose mask and match fit the word, or nullptr.
const InstructionPattern* FindPattern(CoreFamilyKind core, std::uint16_t word);

DecodedInstruction Decode(CoreFamilyKind core, std::uint16_t word);

// Bits a program word has on the core: 0xFFF or 0x3FFF.
constexpr std::uint16_t WordMask(CoreFamilyKind core) {
    return core == CoreFamilyKind::Baseline12 ? 0x0FFF : 0x3FFF;
}

} // namespace sim
