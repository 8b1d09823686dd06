// The styles of source lines: the syntax classes byte by byte, the line colours over them.
#include "orb/core/editor/source_styles.h"

#include <gtest/gtest.h>

#include <memory>

namespace orb::editor {
namespace {

std::string Styles(const app::Workspace& ws, int line, std::string_view text) {
    std::string styles;
    AppendLineStyles(ws, line, text, styles);
    std::string shown;
    for (char s : styles)
        shown += static_cast<char>('0' + s);
    return shown;
}

TEST(SourceStyles, SyntaxClassesUnlessTheLineHasAColour) {
    auto ws = std::make_unique<app::Workspace>();
    const std::string_view line = "LOOP  incf  X ; c";
    // label, mnemonic, operand, comment
    EXPECT_EQ(Styles(*ws, 3, line), "33330011110000666");
    ws->LineBreakpoints[3] = 1;
    EXPECT_EQ(Styles(*ws, 3, line),
              std::string(line.size(), static_cast<char>('0' + StyleOf(LineColour::Breakpoint))));
    ws->NeedsBringUp = false;
    ws->Target.ExecLine = 3;
    EXPECT_EQ(Styles(*ws, 3, line).front(), '0' + StyleOf(LineColour::HaltOnBreakpoint));
    // The listing shown: no line colours, the syntax classes stay.
    ws->ActiveEditorView = app::EditorView::Listing;
    EXPECT_EQ(Styles(*ws, 3, line), "33330011110000666");
    EXPECT_EQ(Styles(*ws, 4, ""), "");
}

} // namespace
} // namespace orb::editor
