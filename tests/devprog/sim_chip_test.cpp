#include <gtest/gtest.h>

#include <sys/stat.h>

#include "devprog/operations.h"
#include "devprog/sim_chip.h"
#include "test_support.h"

namespace devprog::test {
namespace {

TEST(SimChipFile, KeepsThePartAndItsSwitches) {
    ScratchDir dir;
    SimChip chip = ChipOf("508");
    chip.Program[3] = 0xF123;
    chip.Config[7] = 0xFFEA;
    chip.Data[5] = 0xFF42;
    SimSwitches switches;
    switches.FailAt = 0x2007;
    switches.StopAfter = 77;
    ASSERT_TRUE(SaveChipFile(dir.File("c.json"), chip, switches).Ok);

    SimChip back;
    SimSwitches backSwitches;
    ASSERT_TRUE(LoadChipFile(dir.File("c.json"), back, backSwitches).Ok);
    EXPECT_EQ(back.Family, SimFamily::Serial12);
    EXPECT_EQ(back.Erasable, false);
    EXPECT_EQ(back.Words, 512);
    EXPECT_EQ(back.Program, chip.Program);
    EXPECT_EQ(back.Program[511], 0xFC50); // the factory calibration word
    EXPECT_EQ(back.Config, chip.Config);
    EXPECT_EQ(back.Data, chip.Data);
    EXPECT_EQ(backSwitches.FailAt, 0x2007);
    EXPECT_EQ(backSwitches.StopAfter, 77u);
    EXPECT_FALSE(backSwitches.Absent);
}

TEST(SimChipFile, AHandWrittenFileNamesItsDevice) {
    ScratchDir dir;
    dir.Write("c.json", R"({"device": "f84", "program": {"0008": "2805 0000"}, "absent": true})");
    SimChip chip;
    SimSwitches switches;
    ASSERT_TRUE(LoadChipFile(dir.File("c.json"), chip, switches).Ok);
    EXPECT_EQ(chip.Family, SimFamily::Serial14);
    EXPECT_EQ(chip.Erasable, true);
    EXPECT_EQ(chip.Program[8], 0x2805);
    EXPECT_EQ(chip.Program[9], 0x0000);
    EXPECT_EQ(chip.Program[10], 0xFFFF);
    EXPECT_TRUE(switches.Absent);
}

TEST(SimChipFile, DamagedFilesGiveAClearMessage) {
    const std::pair<std::string, const char*> cases[] = {
        {"{\n  \"family\": \"serial12\",\n  oops\n}", "line 3, column 3: syntax error"},
        {"[1, 2]", "does not hold a JSON object"},
        {R"({"family": "fast"})", "\"family\" must be unknown, parallel12, serial12 or serial14"},
        {R"({"device": "99"})", "\"device\" names no device of the list: 99"},
        {R"({"program": {"2000": "0000"}})", "\"program\" row \"2000\" is not an address"},
        {R"({"program": {"0000": "12345"}})", "\"program\" row \"0000\" holds a bad word"},
        {R"({"config": "1 2 3 4 5 6 7 8 9"})", "\"config\" holds a bad word or too many"},
        {R"({"fail": 12})", "\"fail\" has the wrong type"},
        {R"({"words": 1.5})", "\"words\" must be a whole number"},
        {"{\"a\": \"open", "missing closing quote"},
        {std::string(100, '['), "unexpected end of input"},
        // Deep nesting is read without running out of stack.
        {std::string(100000, '[') + std::string(100000, ']'), "does not hold a JSON object"},
        {"{\"stop_after\": 1e99}", "\"stop_after\" must be a word count"},
    };
    ScratchDir dir;
    for (auto [text, message] : cases) {
        SCOPED_TRACE(text);
        dir.Write("c.json", text);
        SimChip chip;
        SimSwitches switches;
        Outcome loaded = LoadChipFile(dir.File("c.json"), chip, switches);
        EXPECT_FALSE(loaded.Ok);
        EXPECT_NE(loaded.Message.find(message), std::string::npos) << loaded.Message;
        EXPECT_TRUE(loaded.Message.starts_with(dir.File("c.json") + ": "));
    }
}

// Names with quotes, backslashes and control characters survive a save and the next load.
TEST(SimChipFile, StringsAreQuotedByTheWriter) {
    ScratchDir dir;
    SimChip chip = ChipOf("f84");
    chip.Device = "f84 \"socket\" \\ 2\n";
    ASSERT_TRUE(SaveChipFile(dir.File("c.json"), chip, {}).Ok);
    SimChip back;
    SimSwitches switches;
    Outcome loaded = LoadChipFile(dir.File("c.json"), back, switches);
    ASSERT_TRUE(loaded.Ok) << loaded.Message;
    EXPECT_EQ(back.Device, chip.Device);
    EXPECT_EQ(back.Family, SimFamily::Serial14);
}

TEST(SimChipFile, SwitchesFromThePortText) {
    SimSwitches switches;
    ASSERT_TRUE(ParseSimSwitches("absent:fail=0x2103:stop=40:device=14k", switches).Ok);
    EXPECT_TRUE(switches.Absent);
    EXPECT_EQ(switches.FailAt, 0x2103);
    EXPECT_EQ(switches.StopAfter, 40u);
    EXPECT_EQ(switches.Device, "14k");
    for (const char* bad : {"fail=xyz", "stop=-1", "device=99", "loud"}) {
        SimSwitches ignored;
        EXPECT_FALSE(ParseSimSwitches(bad, ignored).Ok) << bad;
    }
}

TEST(SimulatedChipwriter, AFreshPartTakesTheKindOfTheFirstCommands) {
    // A 12-bit serial read settles the part as a PIC12C508 with its calibration word.
    SimBench serial;
    serial.Select("508");
    ASSERT_EQ(ReadChip(serial.S, serial.Link), OpStatus::Done);
    EXPECT_EQ(serial.Sim.Chip().Family, SimFamily::Serial12);
    EXPECT_EQ(serial.Sim.Chip().Words, 512);
    EXPECT_EQ(serial.S.Readback.Words[511], 0x0C50);
    EXPECT_TRUE(ErasedPercent(serial.S).Erased);

    // Programmed with /D and no read before, the size shows at the end of the stream.
    SimBench unread;
    unread.Select("509");
    unread.S.Opts.NoEraseCheck = true;
    ASSERT_EQ(ProgramMemories(unread.S, unread.Link).Status, OpStatus::Done);
    EXPECT_EQ(unread.Sim.Chip().Words, 1024);
    EXPECT_EQ(unread.Sim.Chip().Program[1023] & 0x0FFF, 0x0C50);

    SimBench eeprom;
    eeprom.Select("f84");
    ASSERT_EQ(ProgramMemories(eeprom.S, eeprom.Link).Status, OpStatus::Done);
    EXPECT_EQ(eeprom.Sim.Chip().Family, SimFamily::Serial14);
    EXPECT_EQ(eeprom.Sim.Chip().Erasable, true);
}

TEST(SimulatedChipwriter, OpensAndCreatesItsChipFile) {
    ScratchDir dir;
    JumpingClock clock;
    std::string error;
    auto sim = SimulatedChipwriter::Open(dir.File("new.json") + ":device=54", clock, error);
    ASSERT_TRUE(sim) << error;
    EXPECT_EQ(sim->Chip().Family, SimFamily::Parallel12);
    EXPECT_NE(dir.Read("new.json").find("\"device\": \"54\""), std::string::npos);

    EXPECT_FALSE(SimulatedChipwriter::Open(dir.File("x.json") + ":bogus", clock, error));
    EXPECT_NE(error.find("unknown switch bogus"), std::string::npos);
    EXPECT_FALSE(SimulatedChipwriter::Open(dir.File("nodir/x.json"), clock, error));
    EXPECT_NE(error.find("PATH NOT FOUND!"), std::string::npos);
}

// The words programmed before the programmer stops are in the chip file, so the next erase
// check of a one-time part sees them.
TEST(SimulatedChipwriter, KeepsTheChipFileInStepAtAStop) {
    ScratchDir dir;
    SimSwitches stop;
    stop.StopAfter = 12;
    SimBench bench({}, stop, dir.File("chip.json"));
    bench.Select("54");
    for (uint16_t i = 0; i < 16; ++i)
        bench.S.Image.ImageWords[i] = static_cast<uint16_t>(0x0C00 + i);
    bench.S.Opts.NoEraseCheck = true;
    EXPECT_NE(ProgramMemories(bench.S, bench.Link).Status, OpStatus::Done);

    SimChip saved;
    SimSwitches switches;
    ASSERT_TRUE(LoadChipFile(dir.File("chip.json"), saved, switches).Ok);
    EXPECT_EQ(saved.Program, bench.Sim.Chip().Program);
    EXPECT_EQ(saved.Program[0] & 0x0FFF, 0x0C00);
}

// A chip file name that is a dangling symlink gets its target created; the link stays.
TEST(SimulatedChipwriter, WritesThroughADanglingLinkToItsTarget) {
    ScratchDir dir;
    std::filesystem::create_symlink("parts/chip.json", dir.File("link.json"));
    std::filesystem::create_directory(dir.File("parts"));
    JumpingClock clock;
    std::string error;
    ASSERT_TRUE(SimulatedChipwriter::Open(dir.File("link.json") + ":device=54", clock, error))
        << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.json")));
    EXPECT_NE(dir.Read("parts/chip.json").find("\"device\": \"54\""), std::string::npos);
}

TEST(SimulatedChipwriter, AChipFileThatCannotBeWrittenIsReportedAtOnce) {
    ScratchDir dir;
    dir.Write("ro.json", R"({"device": "54"})");
    ASSERT_EQ(chmod(dir.File("ro.json").c_str(), 0444), 0);
    JumpingClock clock;
    std::string error;
    EXPECT_FALSE(SimulatedChipwriter::Open(dir.File("ro.json"), clock, error));
    EXPECT_NE(error.find("ro.json: ACCESS DENIED!"), std::string::npos) << error;
}

} // namespace
} // namespace devprog::test
