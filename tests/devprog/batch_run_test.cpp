#include <gtest/gtest.h>

#include <sstream>
#include <sys/wait.h>

#include "devprog/batch_run.h"
#include "test_support.h"

namespace devprog::test {
namespace {

const char* const Loading = "                     Loading file...  ";
const char* const Erasure = "                 Checking erasure...  ";
const char* const Programming = "             Programming memories...  ";
const char* const Verifying = "               Verifying memories...  ";
const char* const Fuses = "      Programming/verifying fuses...  ";

std::string Program54() {
    return HexRecord(0x0000, {0x25, 0x0C, 0x02, 0x00, 0x05, 0x0A}) +
           HexRecord(0x400E, {0xFA, 0x0F}) + HexRecord(0xFFFE, {0x54, 0x00}) + ":00000001FF\r\n";
}

struct BatchBench : SimBench {
    ScratchDir Dir;
    std::ostringstream Out;

    explicit BatchBench(SimChip chip = {}, SimSwitches switches = {})
        : SimBench(std::move(chip), std::move(switches)) {}
    int Run(const std::string& hex) {
        Dir.Write("prog.hex", hex);
        S.SetFileName(Dir.File("prog.hex"));
        Out.str("");
        return BatchRun(S, Link, Out);
    }
};

TEST(BatchRun, ProgramsAndVerifiesABlankChip) {
    BatchBench bench;
    EXPECT_EQ(bench.Run(Program54()), 0);
    EXPECT_EQ(bench.Out.str(), std::string(Loading) + "okay\r\n" + Erasure + "okay\r\n" +
                                   Programming + "okay\r\n" + Verifying + "okay\r\n" + Fuses +
                                   "okay\r\n\r\n===== Done - device programmed\r\n\r\n");
    EXPECT_EQ(bench.Sim.Chip().Program[0] & 0x0FFF, 0x0C25);
    EXPECT_EQ(bench.Sim.Chip().Config[7] & 0x000F, 0x000A);
}

TEST(BatchRun, ANonBlankChipFailsTheEraseCheck) {
    BatchBench bench;
    ASSERT_EQ(bench.Run(Program54()), 0);
    EXPECT_EQ(bench.Run(Program54()), 1);
    EXPECT_EQ(bench.Out.str(), std::string(Loading) + "okay\r\n" + Erasure + "FAILED!\a\r\n\r\n");
}

TEST(BatchRun, ReportsEachKindOfFailure) {
    SimSwitches failing;
    failing.FailAt = 0x0001;
    SimSwitches absent;
    absent.Absent = true;
    struct Case {
        const char* Name;
        SimSwitches Switches;
        std::string Hex;
        std::string Output;
    };
    const Case cases[] = {
        {"failing location", failing, Program54(),
         std::string(Loading) + "okay\r\n" + Erasure + "okay\r\n" + Programming +
             "FAILED!\a\r\n\r\n"},
        {"no programmer", absent, Program54(),
         std::string(Loading) + "okay\r\n" + Erasure + "CHIPWRITER NOT FOUND!\a\r\n\r\n"},
        {"no device record",
         {},
         HexRecord(0x0000, {0x25, 0x0C}),
         std::string(Loading) + "DEVICE DATA MISSING!\a\r\n\r\n"},
        {"bad record", {}, ":0200000025", std::string(Loading) + "INTEL FORMAT ERROR!\a\r\n\r\n"},
        {"device code of no device",
         {},
         HexRecord(0x0000, {0x25, 0x0C}) + HexRecord(0xFFFE, {0x34, 0x12}),
         std::string(Loading) + "UNKNOWN DEVICE 1234!\a\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BatchBench bench({}, c.Switches);
        EXPECT_EQ(bench.Run(c.Hex), 1);
        EXPECT_EQ(bench.Out.str(), c.Output);
    }
}

// A part of another kind in the socket answers as its own kind, so the run never claims
// to have programmed it.
TEST(BatchRun, APartOfAnotherKindNeverPasses) {
    const std::pair<bool, std::string> cases[] = {
        {false, std::string(Loading) + "okay\r\n" + Erasure + "FAILED!\a\r\n\r\n"},
        {true, std::string(Loading) + "okay\r\n" + Programming + "FAILED!\a\r\n\r\n"},
    };
    for (const auto& [noEraseCheck, output] : cases) {
        SCOPED_TRACE(noEraseCheck ? "/D" : "with erase check");
        BatchBench bench(ChipOf("f84"));
        bench.S.Opts.NoEraseCheck = noEraseCheck;
        EXPECT_EQ(bench.Run(Program54()), 1);
        EXPECT_EQ(bench.Out.str(), output);
        EXPECT_EQ(bench.Sim.Chip().Program[0], 0xFFFF);
        EXPECT_EQ(bench.Sim.Chip().Family, SimFamily::Serial14);
    }
}

TEST(BatchRun, EepromDevicesAndNoEraseCheckSkipTheErasureStep) {
    BatchBench eeprom(ChipOf("f84"));
    EXPECT_EQ(eeprom.Run(HexRecord(0x0000, {0x05, 0x28}) + HexRecord(0xFFFE, {0x84, 0x0F})), 0);
    EXPECT_EQ(eeprom.Out.str().find(Erasure), std::string::npos);
    // Flash parts program again over what they hold.
    EXPECT_EQ(eeprom.Run(HexRecord(0x0000, {0x06, 0x28}) + HexRecord(0xFFFE, {0x84, 0x0F})), 0);

    BatchBench otp;
    otp.S.Opts.NoEraseCheck = true;
    ASSERT_EQ(otp.Run(Program54()), 0);
    EXPECT_EQ(otp.Out.str().find(Erasure), std::string::npos);
}

TEST(BatchRun, DifferencesAfterProgrammingFailTheVerification) {
    BatchBench bench;
    ASSERT_EQ(bench.Run(Program54()), 0);
    bench.S.Opts.NoEraseCheck = true;
    // Word 0 blank in the file is passed over, so the chip keeps what it holds there.
    std::string other = HexRecord(0x0002, {0x02, 0x00}) + HexRecord(0xFFFE, {0x54, 0x00});
    EXPECT_EQ(bench.Run(other), 1);
    EXPECT_EQ(bench.Out.str(), std::string(Loading) + "okay\r\n" + Programming + "okay\r\n" +
                                   Verifying + "FAILED!\a\r\n\r\n");
}

// The executable against a chip file, the way a user runs it.
struct RunResult {
    int ExitCode;
    std::string Output;
};

RunResult RunDevprog(const std::string& args, const std::string& ports) {
    std::string command =
        "DEVPROG_PORTS='" + ports + "' '" DEVPROG_EXECUTABLE "' " + args + " </dev/null 2>&1";
    RunResult result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.Output.append(buffer, n);
    int status = pclose(pipe);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(DevprogExecutable, ProgramsASimulatedChipOnceOnly) {
    ScratchDir dir;
    dir.Write("test.hex", Program54());
    std::string ports = "sim:" + dir.File("chip.json");
    RunResult first = RunDevprog(dir.File("test.hex") + " /P", ports);
    EXPECT_EQ(first.ExitCode, 0) << first.Output;
    EXPECT_NE(first.Output.find("===== Done - device programmed"), std::string::npos);
    EXPECT_NE(dir.Read("chip.json").find("\"family\": \"parallel12\""), std::string::npos);

    RunResult second = RunDevprog(dir.File("test.hex") + " /P", ports);
    EXPECT_EQ(second.ExitCode, 1);
    EXPECT_NE(second.Output.find(std::string(Erasure) + "FAILED!\a"), std::string::npos);
}

TEST(DevprogExecutable, HelpAndProblemsWithTheChipFile) {
    ScratchDir dir;
    RunResult help = RunDevprog("/X", "sim:" + dir.File("chip.json"));
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Output.find("Command line options:"), std::string::npos);

    dir.Write("bad.json", "{ \"family\": 12 }");
    dir.Write("test.hex", Program54());
    RunResult bad = RunDevprog(dir.File("test.hex") + " /P", "sim:" + dir.File("bad.json"));
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_NE(bad.Output.find("bad.json: \"family\" has the wrong type"), std::string::npos);
    EXPECT_NE(bad.Output.find("CHIPWRITER NOT FOUND!"), std::string::npos);

    RunResult screen = RunDevprog("", "sim:" + dir.File("chip.json"));
    EXPECT_EQ(screen.ExitCode, 2);
    EXPECT_NE(screen.Output.find("needs a terminal"), std::string::npos);
}

} // namespace
} // namespace devprog::test
