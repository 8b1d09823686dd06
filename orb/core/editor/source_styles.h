// What each character of the source view is drawn in: the MPASM syntax class of its text,
// unless its line is a breakpoint or halt line, whose colour covers the whole line so that
// the syntax colours never hide it. The editor's lexer asks for the styles of the lines it
// draws; each line's styles depend on that line alone, so a change restyles only its lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orb/core/app/workspace.h"
#include "orb/core/editor/editor_rules.h"
#include "orb/core/editor/mpasm_syntax.h"

namespace orb::editor {

// Style numbers: 0 the view's normal text, 1-6 the syntax classes, 8-11 the line colours.
inline constexpr std::uint8_t FirstLineColourStyle = 8;
inline constexpr int SourceStyleCount = FirstLineColourStyle + 4;

constexpr std::uint8_t StyleOf(SyntaxClass c) {
    return static_cast<std::uint8_t>(c);
}
constexpr std::uint8_t StyleOf(LineColour c) {
    return c == LineColour::Normal
               ? 0
               : static_cast<std::uint8_t>(FirstLineColourStyle + static_cast<std::uint8_t>(c));
}

// The text colour of a syntax class (on the view's normal background), and whether it is
// drawn bold (mnemonics) or italic (comments).
struct SyntaxLook {
    Rgb Text;
    bool Bold = false;
    bool Italic = false;
};
SyntaxLook LookOf(SyntaxClass c);

// Appends the style of each byte of line `line` (1-based; its text without the line end)
// to styles. The mnemonics are those of the project device's core.
void AppendLineStyles(const app::Workspace& ws, int line, std::string_view text,
                      std::string& styles);

} // namespace orb::editor
