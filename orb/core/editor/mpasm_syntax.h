// The classes of MPASM source text that the editor colours: the mnemonics of the core in
// use, directives, labels, numbers in every radix form MPASM reads, strings, comments. One
// line at a time: MPASM has no construct that spans lines, so a change restyles its line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orb/core/app/core_family.h"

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

// The spans of one line (without its line end) that are not Default, in order. The device's
// core chooses the mnemonics: the 12-bit set for the 12-bit core, the 14-bit set (which adds
// ADDLW, SUBLW, RETURN and RETFIE) for any other, a core the table does not name included.
std::vector<SyntaxSpan> ClassifyMpasmLine(std::string_view line,
                                          std::optional<app::CoreFamilyKind> coreFamily);

} // namespace orb::editor
