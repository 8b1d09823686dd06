#include "orb/core/editor/mpasm_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace orb::editor {
namespace {

using enum app::CoreFamilyKind;

// Each line with its classes written under it: M mnemonic, D directive, L label, N number,
// S string, C comment; a blank is Default.
struct Row {
    std::optional<app::CoreFamilyKind> Family;
    const char* Line;
    const char* Classes;
};

std::string Render(std::string_view line, std::optional<app::CoreFamilyKind> family) {
    std::string out(line.size(), ' ');
    for (const SyntaxSpan& span : ClassifyMpasmLine(line, family)) {
        const char mark = "-MDLNSC"[static_cast<int>(span.Class)];
        for (std::size_t i = span.Start; i < span.Start + span.Length && i < out.size(); ++i)
            out[i] = mark;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

TEST(MpasmSyntax, ClassesOfATableOfLines) {
    const Row rows[] = {
        {MidRange14, "COUNT   equ     0x0C            ; loop counter",
         "LLLLL   DDD     NNNN            CCCCCCCCCCCCCC"},
        {MidRange14, "start:", "LLLLLL"},
        {MidRange14, "        bsf     STATUS, RP0", "        MMM"},
        {MidRange14, "loop    movlw   H'1F'", "LLLL    MMMMM   NNNNN"},
        {MidRange14, "        movlw   .10", "        MMMMM   NNN"},
        {MidRange14, "        movlw   D'10'", "        MMMMM   NNNNN"},
        {MidRange14, "        retlw   B'1010'", "        MMMMM   NNNNNNN"},
        {MidRange14, "        movlw   0AAh", "        MMMMM   NNNN"},
        {MidRange14, "        movlw   A'c'", "        MMMMM   NNNN"},
        {MidRange14, "        movlw   'c'", "        MMMMM   SSS"},
        {MidRange14, "        dt      \"abc\", 0", "        DD      SSSSS  N"},
        {MidRange14, "        include \"p16f84.inc\"", "        DDDDDDD SSSSSSSSSSSS"},
        {MidRange14, "#include <p16f84.inc> ; the header", "DDDDDDDD SSSSSSSSSSSS CCCCCCCCCCCC"},
        {MidRange14, "        __config _XT_OSC & _WDT_OFF", "        DDDDDDDD"},
        {MidRange14, "        errorlevel -302", "        DDDDDDDDDD  NNN"},
        {MidRange14, "        addlw   0x11", "        MMMMM   NNNN"},
        {Baseline12, "        addlw   0x11", "                NNNN"}, // no ADDLW on the 12-bit core
        {std::nullopt, "        addlw   0x11", "        MMMMM   NNNN"}, // no core named: 14-bit
        {Baseline12, "        retlw   0", "        MMMMM   N"},
        {MidRange14, "        RETURN", "        MMMMMM"},
        {MidRange14, "        goto    sum", "        MMMM"},
        {MidRange14, "; a whole comment with \"quotes\" and 12",
         "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"},
        {MidRange14, "        cblock 0x20", "        DDDDDD NNNN"},
        {MidRange14, "mymac   macro   arg", "LLLLL   DDDDD"},
        {MidRange14, "", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Render(row.Line, row.Family), row.Classes) << row.Line;
}

TEST(MpasmSyntax, AnUnclosedStringEndsWithTheLine) {
    EXPECT_EQ(Render("        dt \"abc ; not a comment", MidRange14),
              "        DD SSSSSSSSSSSSSSSSSSSS");
}

} // namespace
} // namespace orb::editor
