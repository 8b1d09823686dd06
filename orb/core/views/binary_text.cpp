#include "orb/core/views/binary_text.h"

#include <algorithm>
#include <cstdio>

namespace orb::views {

std::uint16_t BinToWord(std::string_view text) {
    if (text.size() > 16)
        text = text.substr(text.size() - 16);
    std::uint16_t value = 0;
    for (char c : text)
        value = static_cast<std::uint16_t>(value << 1 | (c == '1' ? 1 : 0));
    return value;
}

std::string WordToBin(std::uint16_t value, int n) {
    n = std::clamp(n, 1, 16);
    std::string bits(static_cast<std::size_t>(n), '0');
    for (int i = 0; i < n; ++i)
        if (value & (1u << i))
            bits[static_cast<std::size_t>(n - 1 - i)] = '1';
    return bits;
}

std::string HexText(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", std::clamp(digits, 1, 8), value);
    return text;
}

} // namespace orb::views
