// Code page 437, the PC's text-mode character set, as Unicode: how the window's characters
// are shown on a terminal that speaks UTF-8, and a plain ASCII stand-in for one that does not.
#pragma once

#include <cstdint>

namespace devprog {

char32_t Cp437ToUnicode(uint8_t code);
// An ASCII character close to the code page 437 character, for terminals without UTF-8.
char Cp437ToAscii(uint8_t code);

} // namespace devprog
