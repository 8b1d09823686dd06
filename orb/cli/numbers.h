// Numbers as orb-cli reads and writes them. Read: "0x64" or "64h" (hexadecimal; the "h"
// form starts with a digit, so that it is never a name), "0b1100100" or "1100100b"
// (binary), "100" (decimal). Written: in the radix asked, hexadecimal as "0x64".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orb::cli {

// A number of one of the forms above, up to 0xFFFF; nothing for anything else.
std::optional<unsigned> ParseNumber(std::string_view text);
// Whether text is a plain decimal number (no prefix or suffix).
bool IsDecimal(std::string_view text);

// A time in seconds, with a fraction if wanted ("0.5"), more than 0 and at most a million.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text);

enum class Radix { Hex, Decimal, Binary };

// "/x", "/d" or "/b"; nothing for another text.
std::optional<Radix> ParseRadix(std::string_view text);

// value in radix: hexadecimal with "0x" and binary with "0b", each with `digits` digits
// (more when the value needs them), decimal as it is.
std::string FormatNumber(unsigned value, Radix radix, int hexDigits, int binaryDigits);

} // namespace orb::cli
