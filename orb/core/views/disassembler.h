// The PIC disassembler: one program word to the one-line text the code window and the
// trace list show. Pure functions; operands are numbers unless an OperandNames is given, a
// word that is no instruction gives "???".
#pragma once

#include <cstdint>
#include <string>

#include "orb/core/app/core_family.h"

namespace orb::views {

// 12-bit core (PIC16C5x): only bits 0-11 are looked at.
std::string Disassemble12(std::uint16_t word);
// 14-bit core (PIC16Cxx): only bits 0-13 are looked at.
std::string Disassemble14(std::uint16_t word);
// By the emulator's core family (Workspace::CoreFamily): the 12-bit or the 14-bit decoder.
std::string DisassembleWord(app::CoreFamilyKind coreFamily, std::uint16_t word);

// Names for the operands of a symbolic listing; an empty answer keeps the number. Register
// operands are the file address the word encodes (without bank bits); code operands are the
// full target address of a GOTO or CALL, its page taken from the instruction's own address.
class OperandNames {
public:
    virtual ~OperandNames() = default;
    virtual std::string RegisterName(std::uint16_t file) const = 0;
    virtual std::string CodeName(std::uint16_t address) const = 0;
};

// The word at program address `address`, with register and branch operands by name where
// `names` has one ("MOVWF    PORTB", "BCF      STATUS,0", "GOTO     loop"); literals and
// bit numbers stay numbers.
std::string DisassembleWord(app::CoreFamilyKind coreFamily, std::uint16_t word,
                            std::uint16_t address, const OperandNames& names);

} // namespace orb::views
