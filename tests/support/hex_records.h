// Builds Intel HEX (INHX8M) text for tests: single records with a correct checksum and
// whole files of 16-bit words, low byte first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orb::testing {

inline std::string HexRecord(std::uint16_t byteAddress, const std::vector<std::uint8_t>& data,
                             std::uint8_t type = 0) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()),
                                    static_cast<std::uint8_t>(byteAddress >> 8),
                                    static_cast<std::uint8_t>(byteAddress & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string text = ":";
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text + "\n";
}

// Records of 8 words each holding `words` from word address `firstWord`, then the end record.
inline std::string HexFileOfWords(const std::vector<std::uint16_t>& words,
                                  std::uint16_t firstWord = 0) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); i += 8) {
        std::vector<std::uint8_t> data;
        for (std::size_t j = i; j < words.size() && j < i + 8; ++j) {
            data.push_back(static_cast<std::uint8_t>(words[j] & 0xFF));
            data.push_back(static_cast<std::uint8_t>(words[j] >> 8));
        }
        text += HexRecord(static_cast<std::uint16_t>((firstWord + i) * 2), data);
    }
    return text + ":00000001FF\n";
}

} // namespace orb::testing
