// Small text helpers of the application core: trimming spaces, comparing and converting
// without regard to case, strict decimal conversion (the whole text must be the number),
// splitting a parameter text into words as a shell would (without any expansion) and reading
// the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orb::app {

// Without leading and trailing spaces, tabs and line-end characters.
std::string_view Trim(std::string_view text);

bool EqualsNoCase(std::string_view a, std::string_view b);
// The text with its ASCII letters in upper or lower case.
std::string Upper(std::string_view text);
std::string Lower(std::string_view text);

// An optionally signed decimal integer filling the trimmed text; nothing otherwise or
// when it does not fit in an int64.
std::optional<std::int64_t> ParseDecimal(std::string_view text);

// "Halted at 01A3."-style texts: the prefix, the address in four upper-case hex digits, ".".
std::string AddressMessage(std::string_view prefix, std::int32_t address);

// A piece of a parameter text (a tool's options and the source path, say): Options text is split
// into words; Literal text (the source path) is part of the current word as it stands, blanks and
// quotes included.
struct TextPiece {
    std::string_view Text;
    bool Literal = false;
};

// Splits the pieces into words at blanks and tabs. In option text, '...' and "..." keep
// their contents (blanks included) in one word and are removed; everything else, '$', ';',
// '*', '\\' and the rest, is an ordinary character. A quote ends with its piece, so the
// source path and the fixed options never fall inside one. A literal piece joins the words
// around it when no blank separates them, as the options run into the path.
std::vector<std::string> SplitWords(const std::vector<TextPiece>& pieces);

// Where an options text holds a quote that is not closed; npos when every one is.
std::size_t UnbalancedQuote(std::string_view options);

// The value of the environment variable name; empty when it is not set.
std::string EnvText(const char* name);

} // namespace orb::app
