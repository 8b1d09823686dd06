// The build tools' command lines: the parameter texts joined exactly as the tool table has
// them, the words they are started with, and option texts that can never run a command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "orb/core/app/startup.h"
#include "orb/core/app/workspace.h"
#include "orb/core/toolchain/process_runner.h"
#include "orb/core/toolchain/tool_command.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace orb::toolchain {
namespace {

using Words = std::vector<std::string>;
using enum app::CoreFamilyKind;

void WaitUntilEnded(ProcessRunner& runner) {
    while (runner.Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct CommandCase {
    const char* Name;
    int SourceType;
    app::CoreFamilyKind CoreFamily;
    const char* Source;
    CompilerOptions Options;
    const char* Tool;
    const char* Parameters;
    Words Arguments;
};

class ToolCommandTable : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ToolCommandTable, JoinsAndSplitsAsTheTableSays) {
    const CommandCase& c = GetParam();
    app::Workspace ws;
    ws.ProgramDir = "/opt/orb/";
    ws.SourceFileName = c.Source;
    ws.Config.SourceType = static_cast<std::uint8_t>(c.SourceType);
    ws.CoreFamily = c.CoreFamily;
    const ToolCommand command = MakeToolCommand(ws, c.Options, "");
    EXPECT_EQ(command.Program, std::string("/opt/orb/") + c.Tool);
    EXPECT_EQ(command.Parameters, c.Parameters);
    EXPECT_EQ(command.Arguments, c.Arguments);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolCommandTable,
                         ::testing::Values(CommandCase{"MpasmEmptyOptions",
                                                       1,
                                                       MidRange14,
                                                       "/p/A.ASM",
                                                       {},
                                                       "mpasm",
                                                       " /q  /e+  /p/A.ASM",
                                                       {"/q", "/e+", "/p/A.ASM"}},
                                           CommandCase{"MpasmOptions",
                                                       1,
                                                       MidRange14,
                                                       "/p/A.ASM",
                                                       {"/p16F84 /w1", "", ""},
                                                       "mpasm",
                                                       " /q /p16F84 /w1 /e+  /p/A.ASM",
                                                       {"/q", "/p16F84", "/w1", "/e+", "/p/A.ASM"}},
                                           CommandCase{"MpcWithX",
                                                       2,
                                                       MidRange14,
                                                       "/p/A.C",
                                                       {"", "-x", ""},
                                                       "mpc",
                                                       "/p/A.C +e +dINHX8M +l -x",
                                                       {"/p/A.C", "+e", "+dINHX8M", "+l", "-x"}},
                                           CommandCase{"CcsBlankOptionsMidrange",
                                                       3,
                                                       MidRange14,
                                                       "/p/A.C",
                                                       {"", "", " +FM"},
                                                       "pcm",
                                                       "-C /p/A.C +FM",
                                                       {"-C", "/p/A.C", "+FM"}},
                                           CommandCase{"CcsBlankOptionsBaseline",
                                                       3,
                                                       Baseline12,
                                                       "/p/A.C",
                                                       {"", "", " +FB"},
                                                       "pcb",
                                                       "-C /p/A.C +FB",
                                                       {"-C", "/p/A.C", "+FB"}},
                                           CommandCase{"CcsOptionsRunIntoPath",
                                                       3,
                                                       MidRange14,
                                                       "/p/A.C",
                                                       {"", "", "x +y"},
                                                       "pcm",
                                                       "-C /p/A.Cx +y",
                                                       {"-C", "/p/A.Cx", "+y"}},
                                           CommandCase{"KotaBarePath",
                                                       0,
                                                       Baseline12,
                                                       "/p/A.ASM",
                                                       {"/ignored", "", ""},
                                                       "skota",
                                                       "/p/A.ASM",
                                                       {"/p/A.ASM"}},
                                           CommandCase{"SourceWithBlanksIsOneWord",
                                                       1,
                                                       MidRange14,
                                                       "/my src/a b.asm",
                                                       {},
                                                       "mpasm",
                                                       " /q  /e+  /my src/a b.asm",
                                                       {"/q", "/e+", "/my src/a b.asm"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ToolCommand, RunsMpasmInTheSourceDirectoryAndFindsToolsOnThePath) {
    testing::TempDir dir;
    const std::string tool = dir.Write("mpasm", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    app::Workspace ws;
    ws.ProgramDir = "/nonexistent/";
    ws.SourceFileName = "/work/proj/a.asm";
    ws.Config.SourceType = 1;
    const ToolCommand command = MakeToolCommand(ws, {}, "/nowhere::" + dir.Path().string());
    EXPECT_EQ(command.Program, tool);
    EXPECT_EQ(command.WorkingDir, "/work/proj");

    ws.Config.SourceType = 0; // KOTA runs in ProgramDir only when it can write there
    ws.ProgramDir = dir.Path().string() + "/";
    EXPECT_EQ(MakeToolCommand(ws, {}, "").WorkingDir, ws.ProgramDir);
    ws.ProgramDir = "/nonexistent/";
    EXPECT_EQ(MakeToolCommand(ws, {}, "").WorkingDir, "/work/proj");
    ws.Config.SourceType = 4;
    EXPECT_TRUE(MakeToolCommand(ws, {}, "").Program.empty());
}

TEST(SplitWords, QuotesGroupAndNothingElseIsSpecial) {
    EXPECT_EQ(SplitWords({{R"( /d"A B" '$(x)' ;ls *.c \n )"}}),
              (Words{"/dA B", "$(x)", ";ls", "*.c", "\\n"}));
    EXPECT_EQ(SplitWords({{"-a"}, {"b c", true}, {"d e"}}), (Words{"-ab cd", "e"}));
    EXPECT_EQ(SplitWords({{"  "}, {"", true}, {"  "}}), Words{});
    EXPECT_EQ(SplitWords({{"'unclosed blank"}}), Words{"unclosed blank"});
    // An open quote ends with its piece: the source path stays a word of its own.
    EXPECT_EQ(
        SplitWords({{" /q "}, {"unterminated \"quote"}, {" /e+ "}, {" "}, {"/p/A.ASM", true}}),
        (Words{"/q", "unterminated", "quote", "/e+", "/p/A.ASM"}));
}

TEST(SplitWords, UnbalancedQuotesAreFound) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"", std::string::npos},
        {"/d\"A B\" '$x'", std::string::npos},
        {"\"it's\"", std::string::npos},
        {"unterminated \"quote", 13},
        {"/d\"A\" 'x", 6},
        {"'a\"b", 0},
    };
    for (const auto& [options, at] : cases)
        EXPECT_EQ(UnbalancedQuote(options), at) << options;
}

// A file name and an options text full of shell syntax, given to a real tool: each word
// arrives as it stands and no command runs.
TEST(ToolCommand, ShellSyntaxRunsNoCommand) {
    testing::TempDir dir;
    const std::string tool = dir.Write(
        "mpasm", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n");
    ::chmod(tool.c_str(), 0755);
    app::Workspace ws;
    ws.ProgramDir = dir.Path().string() + "/";
    ws.Config.SourceType = 1;
    ws.SourceFileName = dir.File("a;$(touch X);'q\".asm");
    const ToolCommand command =
        MakeToolCommand(ws, {"; touch X $(touch X) `touch X` \"|touch X\"", "", ""}, "");

    auto runner = MakePosixProcessRunner();
    ASSERT_TRUE(runner->Start(command.Program, command.Arguments, command.WorkingDir));
    WaitUntilEnded(*runner);
    EXPECT_EQ(runner->ExitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("X")));
    EXPECT_EQ(testing::ReadFile(dir.File("args.txt")),
              "/q\n;\ntouch\nX\n$(touch\nX)\n`touch\nX`\n|touch X\n/e+\n" + ws.SourceFileName +
                  "\n");
}

TEST(PosixProcessRunner, ReportsAMissingProgramAndTheExitStatus) {
    auto runner = MakePosixProcessRunner();
    EXPECT_FALSE(runner->Start("/nonexistent/tool", {}, "/"));
    EXPECT_FALSE(runner->Running());
    ASSERT_TRUE(runner->Start("/bin/sh", {"-c", "exit 3"}, "/"));
    WaitUntilEnded(*runner);
    EXPECT_EQ(runner->ExitStatus(), 3);
    EXPECT_EQ(runner->ErrorOutput(), "");
}

// Stop ends the tool and what it started, after letting it tidy up.
TEST(PosixProcessRunner, StopEndsTheToolAndWhatItStarted) {
    testing::TempDir dir;
    auto runner = MakePosixProcessRunner();
    ASSERT_TRUE(runner->Start("/bin/sh",
                              {"-c", "trap 'echo tidied > tidied; exit 1' TERM; sleep 60 & "
                                     "echo $! > child; wait"},
                              dir.Path().string()));
    ASSERT_TRUE(
        testing::WaitFor([&] { return testing::ReadFile(dir.File("child")).ends_with("\n"); }));
    const pid_t child = std::stoi(testing::ReadFile(dir.File("child")));
    runner->Stop();
    EXPECT_FALSE(runner->Running());
    EXPECT_TRUE(testing::WaitFor([&] { return testing::ProcessEnded(child); }));
    EXPECT_EQ(testing::ReadFile(dir.File("tidied")), "tidied\n");

    // One that will not end when asked is killed, and so is its group on destruction.
    std::filesystem::remove(dir.File("child"));
    ASSERT_TRUE(runner->Start("/bin/sh", {"-c", "trap '' TERM; sleep 60 & echo $! > child; wait"},
                              dir.Path().string()));
    ASSERT_TRUE(
        testing::WaitFor([&] { return testing::ReadFile(dir.File("child")).ends_with("\n"); }));
    const pid_t stubborn = std::stoi(testing::ReadFile(dir.File("child")));
    runner.reset();
    EXPECT_TRUE(testing::WaitFor([&] { return testing::ProcessEnded(stubborn); }));
}

// The end of the tool's standard error, whole lines, is kept for its reason; what it
// writes on standard output is not.
TEST(PosixProcessRunner, KeepsTheEndOfTheToolsStandardError) {
    auto runner = MakePosixProcessRunner();
    ASSERT_TRUE(runner->Start("/bin/sh",
                              {"-c", "echo out; i=0; while [ $i -lt 200 ]; do echo line $i >&2; "
                                     "i=$((i+1)); done; echo 'mpasm: cannot write A.ERR' >&2"},
                              "/"));
    WaitUntilEnded(*runner);
    const std::string text = runner->ErrorOutput();
    EXPECT_TRUE(text.ends_with("line 199\nmpasm: cannot write A.ERR")) << text;
    EXPECT_TRUE(text.starts_with("line ")) << text;
    EXPECT_LE(text.size(), 1000u);
    // The next start begins with nothing kept.
    ASSERT_TRUE(runner->Start("/bin/true", {}, "/"));
    WaitUntilEnded(*runner);
    EXPECT_EQ(runner->ErrorOutput(), "");
}

} // namespace
} // namespace orb::toolchain
