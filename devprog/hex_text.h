// Hexadecimal digits as the programmer writes and reads them: upper-case digits out, either
// case in.
#pragma once

#include <string>

namespace devprog {

// The upper-case digit of the low four bits.
inline char HexChar(unsigned value) {
    return "0123456789ABCDEF"[value & 0xF];
}

// The low `digits` hexadecimal digits of a value, leading zeros kept.
inline std::string HexText(unsigned value, int digits) {
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = HexChar(value);
    return out;
}

// The value of a hexadecimal digit, or -1 for any other character.
inline int HexValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace devprog
