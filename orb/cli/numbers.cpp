#include "orb/cli/numbers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace orb::cli {

namespace {

constexpr unsigned Largest = 0xFFFF;

std::optional<unsigned> Digits(std::string_view text, unsigned base) {
    if (text.empty())
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        const int lower = std::tolower(static_cast<unsigned char>(c));
        unsigned digit = 0;
        if (lower >= '0' && lower <= '9')
            digit = static_cast<unsigned>(lower - '0');
        else if (lower >= 'a' && lower <= 'f')
            digit = static_cast<unsigned>(lower - 'a' + 10);
        else
            return std::nullopt;
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > Largest)
            return std::nullopt;
    }
    return value;
}

bool HasPrefix(std::string_view text, std::string_view prefix) {
    return text.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return std::tolower(static_cast<unsigned char>(t)) == p;
           });
}

} // namespace

bool IsDecimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

std::optional<unsigned> ParseNumber(std::string_view text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    if (HasPrefix(text, "0x"))
        return Digits(text.substr(2), 16);
    // "0Bh" is eleven: the suffix decides before the binary prefix.
    const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(text.back())));
    if (last == 'h')
        return Digits(text.substr(0, text.size() - 1), 16);
    if (HasPrefix(text, "0b"))
        return Digits(text.substr(2), 2);
    if (last == 'b')
        return Digits(text.substr(0, text.size() - 1), 2);
    return Digits(text, 10);
}

std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
    constexpr double Longest = 1e6;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > Longest)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

std::optional<Radix> ParseRadix(std::string_view text) {
    if (text == "/x")
        return Radix::Hex;
    if (text == "/d")
        return Radix::Decimal;
    if (text == "/b")
        return Radix::Binary;
    return std::nullopt;
}

std::string FormatNumber(unsigned value, Radix radix, int hexDigits, int binaryDigits) {
    if (radix == Radix::Decimal)
        return std::to_string(value);
    const unsigned base = radix == Radix::Hex ? 16 : 2;
    const int width = radix == Radix::Hex ? hexDigits : binaryDigits;
    std::string digits;
    for (unsigned v = value; v != 0 || static_cast<int>(digits.size()) < width; v /= base)
        digits.insert(digits.begin(), "0123456789ABCDEF"[v % base]);
    return (radix == Radix::Hex ? "0x" : "0b") + digits;
}

} // namespace orb::cli
