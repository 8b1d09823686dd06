// The classes of MPASM source text that the editor colours: the mnemonics of the core in
// use, directives, labels, numbers in every radix form MPASM reads, strings, comments. One
// line at a time: MPASM has no construct that spans lines, so a change restyles its line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orb::editor {

enum class SyntaxClass : std::uint8_t {
    Default, // operands, symbols, operators, blanks
    Mnemonic,
    Directive,
    Label,
    Number,
    String,
    Comment,
};

struct SyntaxSpan {
    std::size_t Start = 0;
    std::size_t Length = 0;
    SyntaxClass Class = SyntaxClass::Default;
    bool operator==(const SyntaxSpan&) const = default;
};

// The spans of one line (without its line end) that are not Default, in order. The core
// family chooses the mnemonics: 0 the 12-bit set, any other the 14-bit set (which adds
// ADDLW, SUBLW, RETURN and RETFIE).
std::vector<SyntaxSpan> ClassifyMpasmLine(std::string_view line, std::uint8_t coreFamily);

} // namespace orb::editor
