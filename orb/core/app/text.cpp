#include "orb/core/app/text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace orb::app {

std::string_view Trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
    text = Trim(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string AddressMessage(std::string_view prefix, std::int32_t address) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(address) & 0xFFFF);
    return std::string(prefix) + digits + ".";
}

std::vector<std::string> SplitWords(const std::vector<TextPiece>& pieces) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const TextPiece& piece : pieces) {
        if (piece.Literal) {
            word += piece.Text;
            inWord = inWord || !piece.Text.empty();
            continue;
        }
        for (char c : piece.Text) {
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
                else
                    word += c;
            } else if (c == '\'' || c == '"') {
                quote = c;
                inWord = true;
            } else if (c == ' ' || c == '\t') {
                if (inWord)
                    words.push_back(std::move(word));
                word.clear();
                inWord = false;
            } else {
                word += c;
                inWord = true;
            }
        }
        quote = 0;
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

std::size_t UnbalancedQuote(std::string_view options) {
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (open == std::string_view::npos && (options[i] == '\'' || options[i] == '"'))
            open = i;
        else if (open != std::string_view::npos && options[i] == options[open])
            open = std::string_view::npos;
    }
    return open;
}

} // namespace orb::app
