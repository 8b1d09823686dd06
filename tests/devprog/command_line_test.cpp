#include <gtest/gtest.h>

#include "devprog/command_line.h"
#include "test_support.h"

namespace devprog::test {
namespace {

struct LineCase {
    const char* Tail;
    bool Parses;
    const char* FileName; // "" = none
    bool Batch, ProgramOnly, NoErase, Mono;
};

TEST(CommandLine, ParsesTheTail) {
    const LineCase cases[] = {
        {"", true, "", false, false, false, false},
        {"TEST", true, "TEST.OBJ", false, false, false, false},
        {"test.hex", true, "test.hex", false, false, false, false},
        {"..\\TEST", true, "..\\TEST", false, false, false, false},
        {"  TEST  /p /o /d /m ", true, "TEST.OBJ", true, true, true, true},
        {"TEST/P", true, "TEST.OBJ", true, false, false, false},
        {"/P", true, "", true, false, false, false},
        // A letter right behind an option letter starts a file name.
        {"/PD", true, "D.OBJ", true, false, false, false},
        {"/X TEST", false, "", false, false, false, false},
        {"/h", false, "", false, false, false, false},
        {"/", false, "", false, false, false, false},
        {"ONE TWO", false, "ONE.OBJ", false, false, false, false},
        {"A234567890123456789012345678901234567890123456789012345678901", false, "", false, false,
         false, false},
        {"A23456789012345678901234567890123456789012345678901234567890", true,
         "A23456789012345678901234567890123456789012345678901234567890.OBJ", false, false, false,
         false},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.Tail);
        Session s;
        EXPECT_EQ(ParseCommandLine(s, c.Tail), c.Parses);
        if (!c.Parses)
            continue;
        EXPECT_EQ(s.FileName(), c.FileName);
        EXPECT_EQ(s.FileNameGiven, std::string(c.FileName) != "");
        EXPECT_EQ(s.Opts.BatchMode, c.Batch);
        EXPECT_EQ(s.Opts.ProgramOnly, c.ProgramOnly);
        EXPECT_EQ(s.Opts.NoEraseCheck, c.NoErase);
        EXPECT_EQ(s.Opts.MonoColours, c.Mono);
    }
}

TEST(CommandLine, TakesHostPathsWhole) {
    ScratchDir dir;
    dir.Write("prog.hex", "");
    Session s;
    std::string path = dir.File("prog.hex");
    ASSERT_TRUE(ParseCommandLine(s, path + " /P"));
    EXPECT_EQ(s.FileName(), path);
    EXPECT_TRUE(s.Opts.BatchMode);
}

TEST(CommandLine, TailIsTheArgumentsJoinedAndCut) {
    EXPECT_EQ(CommandTail({"TEST", "/P"}), "TEST /P");
    EXPECT_EQ(CommandTail({std::string(200, 'A')}).size(), 127u);
}

TEST(CommandLine, HelpTextLinesUpItsEqualsSigns) {
    std::string help(HelpText());
    EXPECT_TRUE(help.starts_with("\r\nCommand line options: {filename{.???}} {/P} {/O} {/D} {/M}"
                                 "\r\n\r\n"));
    EXPECT_TRUE(help.ends_with("               /M = monochrome mode\r\n\r\n\r\n"));
    std::vector<std::string> lines;
    for (std::size_t pos = 0, next; (next = help.find("\r\n", pos)) != std::string::npos;
         pos = next + 2)
        lines.push_back(help.substr(pos, next - pos));
    EXPECT_EQ(lines.size(), 11u);
    for (const std::string& line : lines) {
        if (line.find('=') != std::string::npos) {
            EXPECT_EQ(line.find('='), 18u) << line;
        }
    }
    EXPECT_EQ(help.find('\n'), help.find("\r\n") + 1);
}

} // namespace
} // namespace devprog::test
