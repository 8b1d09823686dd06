// orb-cli as its users run it: scripts against the simulated emulator (started by orb-cli
// as ORB's simulator launcher does) for the 5X, XX and Halvard with the example projects,
// built by the mpasm adapter; the answers in text and JSON; the exit status of passing and
// failing expects and of errors; a timeout; an emulator that stops answering and one whose
// line is lost; run to a location, the stopwatch, the values a stop changed marked, and
// operands by symbol.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace orb::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct CliRun {
    int Status = -1; // exit status; -1 when killed by the test's time limit
    std::string Out;
    std::string Err;

    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::istringstream in(Out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The answers of a --json run: one object a line.
    std::vector<nlohmann::json> Answers() const {
        std::vector<nlohmann::json> answers;
        for (const std::string& line : OutLines())
            answers.push_back(nlohmann::json::parse(line));
        return answers;
    }
    bool Says(const std::string& text) const { return Out.find(text) != std::string::npos; }
    // The texts of `texts` that standard output does not hold.
    std::vector<std::string> Missing(const std::vector<std::string>& texts) const {
        std::vector<std::string> missing;
        for (const std::string& text : texts)
            if (!Says(text))
                missing.push_back(text);
        return missing;
    }
    bool Complains(const std::string& text) const { return Err.find(text) != std::string::npos; }
};

// The pids of the processes pid has started (the simulator).
std::vector<pid_t> Children(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> pids;
    for (pid_t child = 0; in >> child;)
        pids.push_back(child);
    return pids;
}

// A folder with the example projects (sources and project files only: orb-cli builds
// them) and an ORB.INI of its own.
struct CliTest : ::testing::Test {
    TempDir dir;
    std::string ini;

    CliTest() {
        for (const char* name : {"counter84.asm", "counter84.PRJ", "walker54.asm", "walker54.PRJ"})
            fs::copy_file(fs::path(ORB_TEST_DATA_DIR) / "examples" / name, dir.Path() / name);
        ini = dir.Write("ORB.INI", "[ORB]\nCOM=1\nTRACEEN=0\n");
    }

    // Runs orb-cli with args in the examples' folder, standard input from stdinText;
    // whenOut(pid) is called once when standard output first holds `marker`.
    CliRun RunCli(const std::vector<std::string>& args, const std::string& stdinText = {},
                  const std::string& marker = {}, const std::function<void(pid_t)>& whenOut = {},
                  std::chrono::seconds limit = 150s) {
        const std::string in = dir.Write("stdin.txt", stdinText);
        const std::string out = dir.File("stdout.txt");
        const std::string err = dir.File("stderr.txt");
        std::vector<std::string> argv = {ORB_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = {"ORB_INI=" + ini, "HOME=" + dir.Path().string(),
                                        "PATH=" + std::string(std::getenv("PATH")),
                                        std::string("TARNWICK_SIM=") + TARNWICK_SIM_PATH};
        std::vector<char*> argvp, envp;
        for (std::string& a : argv)
            argvp.push_back(a.data());
        argvp.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string cwd = dir.Path().string();
        const pid_t pid = fork();
        if (pid == 0) {
            const int i = open(in.c_str(), O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (i < 0 || o < 0 || e < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
                chdir(cwd.c_str()) != 0)
                _exit(126);
            execve(argvp[0], argvp.data(), envp.data());
            _exit(127);
        }
        CliRun run;
        if (pid < 0)
            return run;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool signalled = marker.empty();
        int status = 0;
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (!signalled && ReadFile(out).find(marker) != std::string::npos) {
                signalled = true;
                whenOut(pid);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "orb-cli did not end in time";
                for (pid_t child : Children(pid))
                    kill(child, SIGKILL);
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        run.Out = ReadFile(out);
        run.Err = ReadFile(err);
        return run;
    }

    // Runs a script file with -x.
    CliRun Script(const std::string& text, std::vector<std::string> args = {}) {
        const std::string path = dir.Write("test.orb", text);
        args.insert(args.begin(), {"-x", path});
        return RunCli(args);
    }
};

std::string Diagnose(const CliRun& run) {
    return "status " + std::to_string(run.Status) + "\n--- stdout\n" + run.Out + "--- stderr\n" +
           run.Err;
}

TEST_F(CliTest, XxBreakpointsByLabelAddressAndLineThenValuesInEveryRadix) {
    const std::string iniBefore = ReadFile(ini);
    const CliRun run = Script(R"(# counter84 on the XX: break by label, run, look and change
target sim XX F84
load counter84.asm
break save_sum
continue 10
expect pc == save_sum
print SUM
print SUM /d
print SUM /b
print FLAGS.0
print 0x0D
print 0Dh /d
print eeprom 0x00
print W
expect SUM == 100
expect SUM != 0x24
expect FLAGS.0 == 0b1
set COUNT = 0b101
print COUNT /d
set COUNT = 12
print COUNT
set COUNT = 0Fh
print COUNT
set FLAGS.0 = 0
print FLAGS /b
set eeprom 0x01 = 0x5A
print eeprom 1
delete
break 0x001A
continue 10
expect pc == 0x1A
delete 1Ah
break counter84.asm:49
continue 10
print pc
breakpoints
info
)");
    ASSERT_EQ(run.Status, 0) << Diagnose(run);
    const std::vector<std::string> expected = {
        "User breakpoint at 0026. counter84.asm:64  bsf STATUS, RP0",
        "PASS pc = 0x0026",
        "SUM = 0x64",
        "SUM = 100",
        "SUM = 0b01100100",
        "FLAGS.0 = 0x1",
        "0x0D = 0x64",
        "0Dh = 100",
        "PASS SUM = 100",
        "PASS SUM = 0x64 (!= 0x24)",
        "PASS FLAGS.0 = 0b1",
        "COUNT = 0b00000101",
        "COUNT = 5",
        "COUNT = 12",
        "COUNT = 0x0C",
        "COUNT = 0x0F",
        "COUNT = 0x0F",
        "FLAGS.0 = 0",
        "FLAGS = 0b00000000",
        "eeprom 0x01 = 0x5A",
        "eeprom 1 = 0x5A",
        "All breakpoints deleted.",
        "Breakpoint at 001A. counter84.asm:48  call accumulate",
        "User breakpoint at 001A. counter84.asm:48  call accumulate",
        "PASS pc = 0x001A",
        "Deleted breakpoint at 001A.",
        "Breakpoint at 001B. counter84.asm:49  incf FSR, F",
        "User breakpoint at 001B. counter84.asm:49  incf FSR, F",
        "pc = 0x001B",
        "001B  counter84.asm:49  incf FSR, F",
    };
    const std::vector<std::string> lines = run.OutLines();
    for (const std::string& line : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                            << Diagnose(run);
    // The save_sum pass has written the sum to EEPROM byte 0.
    // The breakpoint at save_sum comes before its first EEPROM write.
    EXPECT_TRUE(run.Says("eeprom 0x00 = 0x00")) << run.Out;
    EXPECT_TRUE(run.Says("W = 0x")) << run.Out;
    EXPECT_TRUE(run.Says("Emulator: Tarnwick XX (simulated) on COM1")) << run.Out;
    EXPECT_TRUE(run.Says("Device: PIC16CF84")) << run.Out;
    EXPECT_TRUE(run.Says("Stop: User breakpoint at 001B.")) << run.Out;
    // The bring-up's settings (the fuses) stayed in the session: ORB.INI is as it was.
    EXPECT_EQ(ReadFile(ini), iniBefore);
}

TEST_F(CliTest, NamesResolveAsInTheWatchListWAsTheWorkingRegisterFAsNoRegister) {
    // The include file defines W EQU 0 and F EQU 1 for the destination of an instruction.
    const CliRun run = Script(R"(target sim XX F84
load counter84.asm
print W
print F
print F.1
)",
                              {"-k"});
    EXPECT_EQ(run.Status, 2) << Diagnose(run);
    EXPECT_TRUE(run.Says("W = 0x")) << Diagnose(run);
    EXPECT_TRUE(run.Complains("test.orb:4: F is a destination designator, not a register!"))
        << Diagnose(run);
    EXPECT_TRUE(run.Complains("test.orb:5: F is a destination designator, not a register!"))
        << Diagnose(run);
}

TEST_F(CliTest, FiveXStepsNextAndTheCodFileOfTheBuild) {
    const CliRun run = Script(R"(target sim 5X 54
load walker54.asm
break advance
continue 10
expect pc == advance
step
expect pc == 0x00A
stepi 2
next
pc loop
step
expect W == 2
step
expect pc == walker54.asm:22
next
delete advance
pc 0x007
next
print PATTERN /b
load walker54.cod
disassemble advance 3
break walker54.asm:28
continue 10
expect pc == 0x00B
)");
    ASSERT_EQ(run.Status, 0) << Diagnose(run);
    const std::vector<std::string> expected = {
        "User breakpoint at 0009. walker54.asm:26  bcf STATUS, C",
        "Halted at 000A. walker54.asm:27  rlf PATTERN, F",
        // Two instructions from 000A: rlf, then btfsc skipping the incf (no carry yet).
        "Halted at 000D. walker54.asm:30  btfsc STATUS, C",
        // next on a line without a call is a step: btfsc skips the bsf again.
        "Halted at 000F. walker54.asm:32  retlw 0",
        "Halted at 0005. walker54.asm:20  movf PATTERN, W",
        "PASS W = 2",
        // next over "call advance" stops at the breakpoint inside it while it is there, on
        // the line after the call once it is gone.
        "Halted at 0009. walker54.asm:26  bcf STATUS, C",
        "Halted at 0008. walker54.asm:23  goto loop",
        // advance ran once in full (the walk before it stopped at its first line).
        "PATTERN = 0b00000100",
        // The COD file loads as Open Other does, with the source's lines beside it.
        "advance:\n   0009 ",
        "; 26: bcf STATUS, C",
        "User breakpoint at 000B. walker54.asm:28  btfsc STATUS, C",
    };
    EXPECT_EQ(run.Missing(expected), std::vector<std::string>{}) << run.Out;
}

TEST_F(CliTest, HalvardTraceShowsTheLastRecordsWithTheirSourceLines) {
    const CliRun run = Script(R"(target sim HALVARD F84
load counter84.asm
trace
trace on
break accumulate
continue 10
trace 4
info
)");
    ASSERT_EQ(run.Status, 0) << Diagnose(run);
    const std::vector<std::string> expected = {
        "Tarnwick Halvard/XX (simulated), firmware",
        "No trace records.\nExecution history is off",
        "User breakpoint at 0022. counter84.asm:58  addwf SUM, F",
        // The last four cycles before the stop: the table read, the call and its second
        // cycle.
        " | 0018 | 00000000 | movwf COUNT\n",
        " | 0019 | 00000000 | movf INDF, W ; W := the next table entry\n",
        " | 001A | 00000000 | call accumulate\n",
        " | ---- |\n",
        "Trace: on",
    };
    EXPECT_EQ(run.Missing(expected), std::vector<std::string>{}) << run.Out;
}

TEST_F(CliTest, AFailedExpectGoesOnAndEndsWithStatusOne) {
    const CliRun run = Script(R"(target sim XX F84
load counter84.asm
break save_sum
continue 10
expect SUM == 0x24
expect SUM == 0x64
expect FLAGS.0 != 1
echo after the failures
)",
                              {"--json"});
    EXPECT_EQ(run.Status, 1) << Diagnose(run);
    // One JSON object per line, nothing else on standard output.
    const std::vector<nlohmann::json> answers = run.Answers();
    ASSERT_EQ(answers.size(), 8u) << run.Out;
    EXPECT_EQ(answers[0]["command"], "target");
    EXPECT_EQ(answers[0]["model"], "Tarnwick XX");
    EXPECT_EQ(answers[1]["device"], "PIC16CF84");
    EXPECT_EQ(answers[3]["stop"], "breakpoint");
    EXPECT_EQ(answers[3]["pc"], 0x26);
    EXPECT_EQ(answers[3]["line"], 64);
    EXPECT_EQ(answers[4]["pass"], false);
    EXPECT_EQ(answers[4]["value"], 0x64);
    EXPECT_EQ(answers[4]["expected"], 0x24);
    EXPECT_EQ(answers[4]["text"], "FAIL SUM = 0x64 (expected 0x24)");
    EXPECT_EQ(answers[5]["pass"], true);
    EXPECT_EQ(answers[6]["text"], "FAIL FLAGS.0 = 1 (expected != 1)");
    EXPECT_EQ(answers[7]["text"], "after the failures");
    for (const nlohmann::json& answer : answers)
        EXPECT_TRUE(answer["ok"]) << answer;
}

TEST_F(CliTest, TheFirstErrorEndsAScriptWithStatusTwoUnlessKeepGoing) {
    // No emulator is needed to see the script's own errors.
    const std::string script = R"(echo one
print SUM
load missing.asm
frobnicate
echo two
)";
    const CliRun stopped = Script(script);
    EXPECT_EQ(stopped.Status, 2) << Diagnose(stopped);
    EXPECT_EQ(stopped.Out, "one\n");
    EXPECT_TRUE(stopped.Complains("test.orb:2: No program: use \"load FILE\" first."))
        << stopped.Err;

    const CliRun kept = Script(script, {"-k"});
    EXPECT_EQ(kept.Status, 2) << Diagnose(kept);
    EXPECT_EQ(kept.Out, "one\ntwo\n");
    EXPECT_TRUE(kept.Complains("missing.asm: file not found!")) << kept.Err;
    EXPECT_TRUE(kept.Complains("test.orb:4: Unknown command \"frobnicate\"")) << kept.Err;

    // Commands on standard input are a script too.
    const CliRun piped = RunCli({}, "echo piped\nbreak start\necho never\n");
    EXPECT_EQ(piped.Status, 2) << Diagnose(piped);
    EXPECT_EQ(piped.Out, "piped\n");
    EXPECT_TRUE(piped.Complains("stdin:2: No program")) << piped.Err;
}

TEST_F(CliTest, BuildErrorsAreListedAndEndTheRun) {
    std::string source = ReadFile(dir.File("counter84.asm"));
    source.replace(source.find("call    accumulate"), 18, "call    nowhere");
    dir.Write("counter84.asm", source);
    const CliRun run = Script("target sim XX F84\nload counter84.asm\necho never\n");
    EXPECT_EQ(run.Status, 2) << Diagnose(run);
    EXPECT_TRUE(run.Complains("nowhere")) << run.Err;
    EXPECT_TRUE(run.Complains("test.orb:2: Complete. Errors!")) << run.Err;
    EXPECT_FALSE(run.Says("never"));
}

TEST_F(CliTest, ATimeoutHaltsTheTargetAndSaysSo) {
    const CliRun run = Script(R"(target sim XX F84
load counter84.asm
continue 0.5
print pc
)");
    EXPECT_EQ(run.Status, 0) << Diagnose(run);
    EXPECT_TRUE(run.Says("Timed out after 0.5 s: Halted at 00")) << run.Out;
    EXPECT_TRUE(run.Says("pc = 0x00")) << run.Out;
}

TEST_F(CliTest, AnEmulatorThatStopsAnsweringEndsWithAMessageAndStatusTwo) {
    // The simulator carries out cmdReadPC (12) but no longer answers it: the stop at the
    // breakpoint cannot be read back.
    const CliRun run = Script(R"(target sim XX F84 -- --no-reply 12
load counter84.asm
break save_sum
continue 10
echo never
)");
    EXPECT_EQ(run.Status, 2) << Diagnose(run);
    EXPECT_TRUE(run.Complains("test.orb:4: Communication Error! (Command 12, Param1 0, Param2 0, "
                              "Expected 11, Received 0, Ack 2, CommErr 16384)"))
        << run.Err;
    EXPECT_FALSE(run.Says("never"));
}

TEST_F(CliTest, AHaltThatGetsNoAnswerAfterATimeoutEndsWithStatusTwo) {
    // The bring-up halts the target once before its reset; the halt after the timeout is
    // the second one.
    const CliRun run = Script(R"(target sim XX F84 -- --no-reply 5@2
load counter84.asm
continue 0.5
)");
    EXPECT_EQ(run.Status, 2) << Diagnose(run);
    EXPECT_TRUE(run.Complains("test.orb:3: Processor RESET or SLEEP!")) << run.Err;
}

TEST_F(CliTest, ALostLineEndsAContinueWithoutATimeout) {
    const std::string script = dir.Write("lost.orb", R"(target sim XX F84
load counter84.asm
echo loaded
continue
echo never
)");
    const CliRun run = RunCli({"-x", script}, {}, "loaded\n", [](pid_t cli) {
        // The continue is waiting: the simulator goes away with its end of the line.
        std::this_thread::sleep_for(300ms);
        for (pid_t child : Children(cli))
            kill(child, SIGKILL);
    });
    EXPECT_EQ(run.Status, 2) << Diagnose(run);
    EXPECT_TRUE(run.Complains("lost.orb:4: Communication Error!")) << run.Err;
    EXPECT_FALSE(run.Says("never"));
}

TEST_F(CliTest, CtrlCHaltsARunningTargetAndEndsAScript) {
    const std::string script = dir.Write("interrupt.orb", R"(target sim XX F84
load counter84.asm
echo loaded
continue
echo never
)");
    const CliRun run = RunCli({"-x", script}, {}, "loaded\n", [](pid_t cli) {
        std::this_thread::sleep_for(300ms);
        kill(cli, SIGINT);
    });
    EXPECT_EQ(run.Status, 2) << Diagnose(run);
    // The simulator runs in a process group of its own: the halt reached it.
    EXPECT_TRUE(run.Complains("interrupt.orb:4: Interrupted: Halted at 00")) << run.Err;
    EXPECT_FALSE(run.Says("never"));
}

TEST_F(CliTest, UntilRunsToALabelALineOrAnAddressAndLeavesNoBreakpoint) {
    const CliRun run = Script(R"(target sim XX F84
load counter84.asm
until accumulate
breakpoints
until counter84.asm:49
until 0x26
break accumulate
until save_sum
delete
continue 0.5
until 0x03 0.5
breakpoints
until 3
until
display eeprom 0
undisplay SUM
stopwatch
)",
                              {"-k"});
    EXPECT_EQ(run.Status, 2) << Diagnose(run);
    const std::vector<std::string> expected = {
        "Cursor reached at 0022. counter84.asm:58  addwf SUM, F\nNo breakpoints.\n",
        "Cursor reached at 001B. counter84.asm:49  incf FSR, F\n",
        "Cursor reached at 0026. counter84.asm:64  bsf STATUS, RP0\n",
        // A breakpoint on the way stops the run first.
        "User breakpoint at 0022. counter84.asm:58  addwf SUM, F\n",
        // The stop point at save_sum went with that stop: nothing stops the run now.
        "All breakpoints deleted.\nTimed out after 0.5 s: Halted at 00",
    };
    EXPECT_EQ(run.Missing(expected), std::vector<std::string>{}) << Diagnose(run);
    // An address the program never reaches: the timeout's halt takes the stop point too.
    const std::size_t timedOut = run.Out.rfind("Timed out after 0.5 s: Halted at 00");
    ASSERT_NE(timedOut, std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("\nNo breakpoints.\n", timedOut), std::string::npos) << run.Out;
    for (const char* error :
         {"test.orb:13: Invalid line!", "test.orb:14: Use \"until LOCATION [TIMEOUT]\".",
          "test.orb:15: Only a register or a bit can be displayed",
          "test.orb:16: SUM is not displayed.", "test.orb:17: The emulator counts no cycles"})
        EXPECT_TRUE(run.Complains(error)) << error << "\n" << run.Err;
}

TEST_F(CliTest, AStopMarksTheValuesItChangedInDisplaysRegistersAndEeprom) {
    const CliRun run = Script(R"(target sim XX F84
load counter84.asm
display SUM
display FLAGS.0 /b
display COUNT /d
break accumulate
continue 10
registers
stepi 5
registers
set SUM = 0x40
display
step
eeprom
set eeprom 1 = 0x5A
delete
break counter84.asm:67
continue 10
continue 10
eeprom
)");
    ASSERT_EQ(run.Status, 0) << Diagnose(run);
    const std::string cells = "00" + std::string(50, ' ');
    const std::vector<std::string> expected = {
        // COUNT was read as 0 when it was displayed.
        "User breakpoint at 0022. counter84.asm:58  addwf SUM, F\nSUM = 0x00\nFLAGS.0 = 0b0\n"
        "COUNT = 8 *\n",
        // Before this stop only the displayed registers had been read.
        "FSR         20  00100000\n",
        cells + "08* 00  00  00\n",
        // Five instructions are one stop: the addition and the count are both marked.
        "Halted at 001D. counter84.asm:51  goto sum\nSUM = 0x11 *\nFLAGS.0 = 0b0\nCOUNT = 7 *\n",
        "PCL         1D  00011101 *\n",
        "FSR         21  00100001 *\n",
        "STATUS      18  00011000\n",
        cells + "07* 11* 00  00\n",
        // The user's value is no change of the program's; the marks stay the last stop's.
        "SUM = 0x40\nSUM = 0x40\nFLAGS.0 = 0b0\nCOUNT = 7 *\n",
        "Halted at 0019. counter84.asm:47  movf INDF, W ; W := the next table entry\n"
        "SUM = 0x40\nFLAGS.0 = 0b0\nCOUNT = 7\n",
        // The second time the write check passes, the sum of the pass that began at 0x40
        // has been written.
        "EEProm Data\n    00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F\n"
        "00  93* 5A  00  00  00  00  00  00  00  00  00  00  00  00  00  00\n",
    };
    EXPECT_EQ(run.Missing(expected), std::vector<std::string>{}) << Diagnose(run);
}

TEST_F(CliTest, JsonAnswersCarryTheChangedMarksAndTheCursorStop) {
    const CliRun run = Script(R"(target sim XX F84
load counter84.asm
until accumulate
display SUM
step
registers
undisplay
step
)",
                              {"--json"});
    ASSERT_EQ(run.Status, 0) << Diagnose(run);
    const std::vector<nlohmann::json> answers = run.Answers();
    ASSERT_EQ(answers.size(), 8u) << run.Out;
    EXPECT_EQ(answers[2]["stop"], "cursor");
    EXPECT_EQ(answers[2]["pc"], 0x22);
    EXPECT_EQ(answers[3]["text"], "SUM = 0x00");
    EXPECT_EQ(answers[4]["displays"],
              nlohmann::json::parse(R"([{"name": "SUM", "value": 17, "changed": true}])"));
    EXPECT_EQ(answers[4]["text"],
              "Halted at 0023. counter84.asm:59  btfsc STATUS, C\nSUM = 0x11 *");
    std::map<unsigned, bool> changed;
    for (const nlohmann::json& cell : answers[5]["file"])
        changed[cell["address"]] = cell["changed"];
    EXPECT_EQ(changed[0x0D], true);
    EXPECT_EQ(changed[0x0C], false);
    EXPECT_EQ(answers[5]["special"][0]["name"], "W");
    EXPECT_FALSE(answers[7].contains("displays")) << answers[7];
}

TEST_F(CliTest, HalvardStopwatchCountsTheRunsSinceItsReset) {
    const CliRun run = Script(R"(target sim HALVARD F84
load counter84.asm
stopwatch
break accumulate
continue 10
stopwatch
stopwatch reset
step
continue 10
stopwatch
info
)",
                              {});
    ASSERT_EQ(run.Status, 0) << Diagnose(run);
    // 10 MHz from the project file: 0.4 us a cycle.
    const std::vector<std::string> expected = {
        "Stopwatch: 0 : 0.00us",
        "Stopwatch: 67 : 26.80us (last run: 67 : 26.80us; total cycles: 67)\n"
        "Stopwatch: 0 : 0.00us (last run: 67 : 26.80us; total cycles: 67)\n",
        // A step of one cycle and the next pass of eleven.
        "Stopwatch: 12 : 4.80us (last run: 11 : 4.40us; total cycles: 79)\n",
        "Trace: off\nStopwatch: 12 : 4.80us",
    };
    EXPECT_EQ(run.Missing(expected), std::vector<std::string>{}) << Diagnose(run);
}

TEST_F(CliTest, SymbolsShowOperandsByNameFromOrbIniOrTheCommand) {
    ini = dir.Write("ORB.INI", "[ORB]\nCOM=1\nTRACEEN=0\nCODESYMBOLS=1\n");
    const std::string iniBefore = ReadFile(ini);
    const CliRun run = Script(R"(target sim XX F84
load counter84.asm
disassemble 0x1A 1
disassemble 0x1D 1
disassemble 0x31 1
symbols off
disassemble 0x1E 2
symbols on
info
load counter84.hex
until 0x1F
)");
    ASSERT_EQ(run.Status, 0) << Diagnose(run);
    const std::vector<std::string> expected = {
        "   001A CALL     accumulate ; 48: call accumulate\n",
        "   001D GOTO     sum        ; 51: goto sum\n",
        // The bank is not in the word: EECON2 reads as the register at its place in bank 0.
        "   0031 MOVWF    EEADR      ; 75: movwf EECON2\n",
        "   001E MOVF     0D,0       ; 52: movf SUM, W\n   001F MOVWF    06 ",
        "Symbols in code: on\n",
        // Without debug information the device's registers still have their names.
        "Cursor reached at 001F. [MOVWF    PORTB]\n",
    };
    EXPECT_EQ(run.Missing(expected), std::vector<std::string>{}) << Diagnose(run);
    EXPECT_EQ(ReadFile(ini), iniBefore);
}

} // namespace
} // namespace orb::testing
