// Number texts of the register windows, the watch list and the trace list: binary digits
// both ways and zero-padded upper-case hexadecimal. Hexadecimal input is read with
// app::ParseHex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orb::views {

// The value of up to 16 binary digits, the last character being bit 0. Characters other
// than '1' count as 0; blanks are not trimmed.
std::uint16_t BinToWord(std::string_view text);

// Exactly n (1..16) characters '0' or '1', bit n-1 first.
std::string WordToBin(std::uint16_t value, int n);

// Upper-case hexadecimal, zero-padded to at least digits characters.
std::string HexText(unsigned value, int digits);

} // namespace orb::views
