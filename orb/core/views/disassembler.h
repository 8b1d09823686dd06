// The PIC disassembler: one program word to the one-line text the code window and the
// trace list show. Pure functions; operands are numbers (no symbols), a word that is no
// instruction gives "???".
#pragma once

#include <cstdint>
#include <string>

namespace orb::views {

// 12-bit core (PIC16C5x): only bits 0-11 are looked at.
std::string Disassemble12(std::uint16_t word);
// 14-bit core (PIC16Cxx): only bits 0-13 are looked at.
std::string Disassemble14(std::uint16_t word);
// By the emulator's core family (Workspace::CoreFamily): 0 selects the 12-bit decoder,
// any other value the 14-bit one.
std::string DisassembleWord(std::uint8_t coreFamily, std::uint16_t word);

} // namespace orb::views
