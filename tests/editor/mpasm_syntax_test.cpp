#include "orb/core/editor/mpasm_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace orb::editor {
namespace {

// Each line with its classes written under it: M mnemonic, D directive, L label, N number,
// S string, C comment; a blank is Default.
struct Row {
    std::uint8_t Family;
    const char* Line;
    const char* Classes;
};

std::string Render(std::string_view line, std::uint8_t family) {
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
        {2, "COUNT   equ     0x0C            ; loop counter",
         "LLLLL   DDD     NNNN            CCCCCCCCCCCCCC"},
        {2, "start:", "LLLLLL"},
        {2, "        bsf     STATUS, RP0", "        MMM"},
        {2, "loop    movlw   H'1F'", "LLLL    MMMMM   NNNNN"},
        {2, "        movlw   .10", "        MMMMM   NNN"},
        {2, "        movlw   D'10'", "        MMMMM   NNNNN"},
        {2, "        retlw   B'1010'", "        MMMMM   NNNNNNN"},
        {2, "        movlw   0AAh", "        MMMMM   NNNN"},
        {2, "        movlw   A'c'", "        MMMMM   NNNN"},
        {2, "        movlw   'c'", "        MMMMM   SSS"},
        {2, "        dt      \"abc\", 0", "        DD      SSSSS  N"},
        {2, "        include \"p16f84.inc\"", "        DDDDDDD SSSSSSSSSSSS"},
        {2, "#include <p16f84.inc> ; the header", "DDDDDDDD SSSSSSSSSSSS CCCCCCCCCCCC"},
        {2, "        __config _XT_OSC & _WDT_OFF", "        DDDDDDDD"},
        {2, "        errorlevel -302", "        DDDDDDDDDD  NNN"},
        {2, "        addlw   0x11", "        MMMMM   NNNN"},
        {0, "        addlw   0x11", "                NNNN"}, // no ADDLW on the 12-bit core
        {0, "        retlw   0", "        MMMMM   N"},
        {2, "        RETURN", "        MMMMMM"},
        {2, "        goto    sum", "        MMMM"},
        {2, "; a whole comment with \"quotes\" and 12", "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"},
        {2, "        cblock 0x20", "        DDDDDD NNNN"},
        {2, "mymac   macro   arg", "LLLLL   DDDDD"},
        {2, "", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Render(row.Line, row.Family), row.Classes) << row.Line;
}

TEST(MpasmSyntax, AnUnclosedStringEndsWithTheLine) {
    EXPECT_EQ(Render("        dt \"abc ; not a comment", 2), "        DD SSSSSSSSSSSSSSSSSSSS");
}

} // namespace
} // namespace orb::editor
