#include "orb/core/app/device_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orb/core/app/workspace.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::app {
namespace {

using orb::testing::TempDir;
using enum CoreFamilyKind;

// Joins lines with CR LF, as the shipped table is written.
std::string Table(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// Number lines: ProgramTop, RamStart, RamEnd, Ram1Start, Ram1End, EepromSize, Family,
// MemberCode, TypeLow, TypeHigh, WatchdogOption.
const std::vector<std::string> FixtureLines = {
    "2.10",
    "[PIC16C5]", // a made-up part whose name is a prefix of the next one
    "100",
    "1",
    "2",
    "3",
    "4",
    "0",
    "0",
    "1",
    "2",
    "3",
    "1",
    "W,80,00,F0",
    "[PIC16C54]",
    "$1FF  program top in hexadecimal",
    "7",
    "31",
    "0",
    "0",
    "0",
    "0",
    "5",
    "6",
    "7",
    "1",
    "INDF,00,XX,F0",
    "TMR0 ,1, xx ,f1",
    "",
    "VeryLongRegisterName,3,18,F4",
    "+",
    "PCLATH,0A,00,1F0",
    "[PIC16C84]",
    "1023",
    "12",
    "47",
    "0",
    "0",
    "63",
    "2",
    "9",
    "16",
    "132",
    "1",
    "INDF,00,XX,F0",
    "OSCCAL,8F,70,F0",
    "STATUS,03,18,F0",
    "[PIC16C71]",
    "1023",
    "12",
    "47",
    "140",
    "191",
    "0",
    "2",
    "8",
    "17",
    "133",
    "0",
    "PORTA,05,XX,F2",
    "(OSC)",
    "32.768 kHz,01,02,03,0",
    "24.000 MHz,0A,0B,0C,1",
    "4 MHz,11,12,13,2",
    "10 MHz,21,22",
    "*ENDXX*",
    "20 MHz,31,32,33,5",
    "*END5X*",
};

class DeviceTableTest : public ::testing::Test {
protected:
    TempDir Dir;
    std::string ProgramDir = Dir.Path().string() + "/";
    DeviceInfo Info;
    OscillatorInfo Osc;

    void SetUp() override { Dir.Write("DEVICE.TBL", Table(FixtureLines)); }

    DeviceLoadResult Load(std::string_view device, std::string_view freq) {
        return LoadDeviceInfo(ProgramDir, device, freq, Info, Osc);
    }
};

TEST(ParseHex, DigitsSpacesAndErrors) {
    struct Case {
        const char* Text;
        std::uint16_t Value;
        bool Error;
    };
    const Case cases[] = {
        {" 1f ", 0x1F, false}, {"FFFF", 0xFFFF, false}, {"0", 0, false}, {"aBc", 0xABC, false},
        {"0001", 1, false},    {"12345", 0, true},      {"G1", 0, true}, {"", 0, true},
        {"   ", 0, true},      {"1 2", 0, true},        {"-1", 0, true}, {"$1F", 0, true},
    };
    for (const auto& c : cases) {
        HexValue h = ParseHex(c.Text);
        EXPECT_EQ(h.Value, c.Value) << '"' << c.Text << '"';
        EXPECT_EQ(h.Error, c.Error) << '"' << c.Text << '"';
    }
}

TEST(SplitField, ReturnsTheFieldAndKeepsTheRest) {
    struct Case {
        const char* Source;
        const char* Field;
        const char* Rest;
    };
    const Case cases[] = {
        {"ABC", "ABC", ""}, {",X", "", "X"}, {"A,B,C", "A", "B,C"},
        {"", "", ""},       {"A,", "A", ""}, {",,", "", ","},
    };
    for (const auto& c : cases) {
        std::string source = c.Source;
        EXPECT_EQ(SplitField(source, ','), c.Field) << c.Source;
        EXPECT_EQ(source, c.Rest) << c.Source;
    }
}

TEST_F(DeviceTableTest, TheClosingBracketKeepsFiveApartFromFiftyFour) {
    ASSERT_TRUE(Load("5", "").Ok());
    EXPECT_EQ(Info.ProgramTop, 100);
    EXPECT_EQ(Info.Registers[0].Name, "W");

    DeviceLoadResult r = Load("54", "");
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_TRUE(r.DeviceFound);
    EXPECT_EQ(Info.ProgramTop, 0x1FF);
    EXPECT_EQ(Info.RamStart, 7);
    EXPECT_EQ(Info.RamEnd, 31);
    EXPECT_EQ(Info.Family, Baseline12);
    EXPECT_EQ(Info.MemberCode, 5);
    EXPECT_EQ(Info.TypeLow, 6);
    EXPECT_EQ(Info.TypeHigh, 7);
    EXPECT_EQ(Info.WatchdogOption, 1);
}

TEST_F(DeviceTableTest, RegisterLinesGiveNameAddressResetValueAndDisplayCode) {
    ASSERT_TRUE(Load("54", "").Ok());
    const auto& r = Info.Registers;
    EXPECT_EQ(r[0].Name, "INDF");
    EXPECT_EQ(r[0].Address, 0);
    EXPECT_EQ(r[0].ResetValue, UndefinedResetValue);
    EXPECT_EQ(r[0].DisplayCode, 0xF0);
    // Spaces around fields are ignored; only upper-case "XX" means undefined.
    EXPECT_EQ(r[1].Name, "TMR0");
    EXPECT_EQ(r[1].Address, 1);
    EXPECT_EQ(r[1].ResetValue, 0);
    EXPECT_EQ(r[1].DisplayCode, 0xF1);
    // The blank line is passed over; long names are cut to ten characters.
    EXPECT_EQ(r[2].Name, "VeryLongRe");
    EXPECT_EQ(r[2].ResetValue, 0x18);
    EXPECT_EQ(r[3].Name, "+");
    EXPECT_EQ(r[4].Name, "PCLATH");
    EXPECT_EQ(r[4].DisplayCode, 0) << "a display code above FF is not valid";
    EXPECT_EQ(r[5].Name, "") << "an empty entry ends the list";
}

TEST_F(DeviceTableTest, OsccalEndsTheRegisterList) {
    ASSERT_TRUE(Load("84", "").Ok());
    EXPECT_EQ(Info.EepromSize, 63);
    EXPECT_EQ(Info.Registers[0].Name, "INDF");
    EXPECT_EQ(Info.Registers[1].Name, "");
}

TEST_F(DeviceTableTest, TheLastDeviceBeforeTheOscillatorSectionGetsItsCodes) {
    ASSERT_TRUE(Load("71", "4 MHz").Ok());
    EXPECT_EQ(Info.Registers[0].Name, "PORTA");
    EXPECT_EQ(Info.Registers[1].Name, "");
    EXPECT_EQ(Osc.OscCodes, (std::array<std::uint8_t, 3>{0x11, 0x12, 0x13}));
    EXPECT_EQ(Osc.OscFlag, 2);
    EXPECT_DOUBLE_EQ(Osc.FrequencyHz, 4e6);
}

TEST_F(DeviceTableTest, FrequencyTextsSelectLinesAndScale) {
    Osc.FrequencyHz = 123;
    // "4" is found in the first line holding the digit anywhere, and has no unit.
    ASSERT_TRUE(Load("84", "4").Ok());
    EXPECT_EQ(Osc.OscCodes, (std::array<std::uint8_t, 3>{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(Osc.OscFlag, 1);
    EXPECT_DOUBLE_EQ(Osc.FrequencyHz, 123);

    ASSERT_TRUE(Load("84", "32.768 kHz").Ok());
    EXPECT_EQ(Osc.OscCodes, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(Osc.FrequencyHz, 32768);

    ASSERT_TRUE(Load("84", "20 MHz").Ok());
    EXPECT_EQ(Osc.OscCodes, (std::array<std::uint8_t, 3>{0x31, 0x32, 0x33}));
    EXPECT_EQ(Osc.OscFlag, 5);
    EXPECT_DOUBLE_EQ(Osc.FrequencyHz, 20e6);

    // A short line gives 0 for the codes it lacks.
    ASSERT_TRUE(Load("84", "10 MHz").Ok());
    EXPECT_EQ(Osc.OscCodes, (std::array<std::uint8_t, 3>{0x21, 0x22, 0}));
    EXPECT_EQ(Osc.OscFlag, 0);

    // The default has no space and matches no line: everything stays.
    ASSERT_TRUE(Load("84", "10000000").Ok());
    EXPECT_EQ(Osc.OscCodes, (std::array<std::uint8_t, 3>{0x21, 0x22, 0}));
    EXPECT_DOUBLE_EQ(Osc.FrequencyHz, 10e6);
}

TEST_F(DeviceTableTest, AnUnknownDeviceOrMissingTableChangesNothing) {
    ASSERT_TRUE(Load("84", "4 MHz").Ok());
    DeviceLoadResult r = Load("99", "20 MHz");
    EXPECT_TRUE(r.Ok());
    EXPECT_FALSE(r.DeviceFound);
    EXPECT_EQ(Info.ProgramTop, 1023);
    EXPECT_EQ(Osc.OscFlag, 2) << "no device: the oscillator section is not reached";

    ProgramDir = Dir.File("nowhere") + "/";
    r = Load("54", "20 MHz");
    EXPECT_EQ(r.Status, TableStatus::Unreadable);
    EXPECT_EQ(Info.ProgramTop, 1023);
    EXPECT_DOUBLE_EQ(Osc.FrequencyHz, 20e6) << "as the previous lookup left it";
}

TEST_F(DeviceTableTest, DamagedEntriesAreReportedWithFileAndLine) {
    struct Case {
        const char* What;
        std::size_t Line; // 1-based line of FixtureLines to replace
        std::string Text;
    };
    // Line 16 is the 54's program top, line 26 its watchdog option.
    const Case cases[] = {
        {"number above 65535", 16, "65536"},
        {"watchdog above 255", 26, "256"},
        {"non-numeric number line", 17, "seven"},
        {"negative number", 18, "-1"},
        {"header inside the numbers", 19, "[PIC16C99]"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = FixtureLines;
        lines[c.Line - 1] = c.Text;
        Dir.Write("DEVICE.TBL", Table(lines));
        Info = {};
        DeviceLoadResult r = Load("54", "4 MHz");
        EXPECT_EQ(r.Status, TableStatus::Damaged) << c.What;
        EXPECT_EQ(r.File, Dir.File("DEVICE.TBL")) << c.What;
        EXPECT_EQ(r.Line, static_cast<int>(c.Line)) << c.What;
        EXPECT_NE(r.Message.find("line " + std::to_string(c.Line)), std::string::npos) << r.Message;
        EXPECT_EQ(Info.ProgramTop, 0) << c.What;
        EXPECT_EQ(Osc.OscFlag, 0) << c.What;
    }
}

TEST_F(DeviceTableTest, A129thRegisterIsDamageButA128thIsNot) {
    auto withRegisters = [&](int count) {
        std::vector<std::string> lines(FixtureLines.begin(), FixtureLines.begin() + 26);
        for (int i = 0; i < count; ++i)
            lines.push_back("R" + std::to_string(i) + "," + std::to_string(i) + ",00,F0");
        lines.push_back("(OSC)");
        Dir.Write("DEVICE.TBL", Table(lines));
    };
    withRegisters(128);
    ASSERT_TRUE(Load("54", "").Ok());
    EXPECT_EQ(Info.Registers[127].Name, "R127");
    EXPECT_EQ(Info.Registers[128].Name, "");

    withRegisters(129);
    Info = {};
    DeviceLoadResult r = Load("54", "");
    EXPECT_EQ(r.Status, TableStatus::Damaged);
    EXPECT_EQ(r.Line, 26 + 129);
    EXPECT_EQ(Info.ProgramTop, 0);
}

TEST_F(DeviceTableTest, AnEntryCutShortAtTheEndIsDamage) {
    std::vector<std::string> lines(FixtureLines.begin(), FixtureLines.begin() + 20);
    Dir.Write("DEVICE.TBL", Table(lines));
    DeviceLoadResult r = Load("54", "");
    EXPECT_EQ(r.Status, TableStatus::Damaged);
    EXPECT_EQ(r.Line, 21);
}

TEST_F(DeviceTableTest, LoadingIntoTheWorkspaceSetsTheEepromItemAndWatchdog) {
    auto ws = std::make_unique<Workspace>();
    orb::testing::RecordingUiPort ui;
    ws->ProgramDir = ProgramDir;
    ws->Config.Wdt = true;

    ws->Config.DeviceName = "84";
    ASSERT_TRUE(LoadDeviceInfo(*ws, ui).Ok());
    EXPECT_TRUE(ws->Commands[Command::ViewEeprom].Visible);
    EXPECT_TRUE(ws->Config.Wdt);
    EXPECT_EQ(ui.CommandChanges, 1);

    ws->Config.DeviceName = "71"; // no data EEPROM, no watchdog choice
    ASSERT_TRUE(LoadDeviceInfo(*ws).Ok());
    EXPECT_FALSE(ws->Commands[Command::ViewEeprom].Visible);
    EXPECT_FALSE(ws->Config.Wdt);
}

class ListDevicesTest : public DeviceTableTest {
protected:
    DeviceList List(std::uint8_t prodId, CoreFamilyKind coreFamily, std::string device,
                    std::string freq = "", std::uint16_t familyPod = 0,
                    std::uint16_t memberPod = 0) {
        DeviceListQuery q;
        q.ProductId = prodId;
        q.CoreFamily = coreFamily;
        q.FamilyPod = familyPod;
        q.MemberPod = memberPod;
        q.Device = std::move(device);
        q.Freq = std::move(freq);
        return ListDevices(DeviceTablePath(ProgramDir), q);
    }
};

using Texts = std::vector<std::string>;

TEST_F(ListDevicesTest, TheFiveXAndXxModelsListTheirCoreFamily) {
    DeviceList l = List(Product5X, Baseline12, "54");
    ASSERT_TRUE(l.Result.Ok()) << l.Result.Message;
    EXPECT_EQ(l.Devices, (Texts{"PIC16C5", "PIC16C54"}));
    EXPECT_EQ(l.DeviceSelection, 1);
    EXPECT_TRUE(l.Frequencies.empty());

    l = List(ProductXX, MidRange14, "71");
    EXPECT_EQ(l.Devices, (Texts{"PIC16C84", "PIC16C71"}));
    EXPECT_EQ(l.DeviceSelection, 1);
}

TEST_F(ListDevicesTest, AnExcludedCurrentDeviceMovesTheSelectionOnOrToNone) {
    // The 54 is a 12-bit part: the 14-bit list selects the device listed after it.
    EXPECT_EQ(List(ProductXX, MidRange14, "54").DeviceSelection, 0);
    // Nothing follows the 71 in the 12-bit list.
    EXPECT_EQ(List(Product5X, Baseline12, "71").DeviceSelection, -1);
    EXPECT_EQ(List(Product5X, Baseline12, "0").DeviceSelection, -1);
}

TEST_F(ListDevicesTest, TheHalvardListsByPodsAndOffersItsFrequencies) {
    DeviceList l = List(ProductHalvard, MidRange14, "84", "4 MHz", 2, 9);
    EXPECT_EQ(l.Devices, (Texts{"PIC16C84"}));
    EXPECT_EQ(l.DeviceSelection, 0);
    // A 14-bit emulator's list ends at "*ENDXX*".
    EXPECT_EQ(l.Frequencies, (Texts{"32.768 kHz", "24.000 MHz", "4 MHz", "10 MHz"}));
    EXPECT_EQ(l.FrequencySelection, 2);

    // A 12-bit one reads past both markers, which are never offered.
    l = List(ProductHalvard, Baseline12, "54", "20 MHz", 0, 5);
    EXPECT_EQ(l.Devices, (Texts{"PIC16C54"}));
    EXPECT_EQ(l.Frequencies, (Texts{"32.768 kHz", "24.000 MHz", "4 MHz", "10 MHz", "20 MHz"}));
    EXPECT_EQ(l.FrequencySelection, 4);

    // The first line holding the FREQ text is selected.
    EXPECT_EQ(List(ProductHalvard, Baseline12, "54", "4", 0, 5).FrequencySelection, 1);
    EXPECT_EQ(List(ProductHalvard, Baseline12, "54", "10000000", 0, 5).FrequencySelection, -1);
}

// A family number that names no core is still a family POD: only a Halvard with that POD
// runs the part.
TEST_F(ListDevicesTest, AFamilyNumberOfNoCoreLoadsAndOnlyItsPodRunsIt) {
    std::vector<std::string> lines = FixtureLines;
    lines[32 + 7] = "1"; // the 84's family
    Dir.Write("DEVICE.TBL", Table(lines));
    ASSERT_TRUE(Load("84", "").Ok());
    EXPECT_EQ(Info.ProgramTop, 1023);
    EXPECT_EQ(Info.MemberCode, 9);
    EXPECT_FALSE(Info.Family.has_value());
    EXPECT_EQ(Info.FamilyCode, 1);

    EXPECT_EQ(List(ProductXX, MidRange14, "84").Devices, (Texts{"PIC16C71"}));
    EXPECT_EQ(List(Product5X, Baseline12, "84").Devices, (Texts{"PIC16C5", "PIC16C54"}));
    EXPECT_EQ(List(ProductHalvard, MidRange14, "84", "", 1, 9).Devices, (Texts{"PIC16C84"}));
    EXPECT_TRUE(List(ProductHalvard, MidRange14, "84", "", 2, 9).Devices.empty());
}

TEST_F(ListDevicesTest, NoModelListsNothingAndDamageListsNothing) {
    DeviceList l = List(ProductNone, Baseline12, "54");
    EXPECT_TRUE(l.Result.Ok());
    EXPECT_TRUE(l.Devices.empty());

    std::vector<std::string> lines = FixtureLines;
    lines[34 - 1] = "x"; // a number line of the 84
    Dir.Write("DEVICE.TBL", Table(lines));
    l = List(ProductXX, MidRange14, "84");
    EXPECT_EQ(l.Result.Status, TableStatus::Damaged);
    EXPECT_EQ(l.Result.Line, 34);
    EXPECT_TRUE(l.Devices.empty());

    l = ListDevices(Dir.File("missing.tbl"), {});
    EXPECT_EQ(l.Result.Status, TableStatus::Unreadable);
}

} // namespace
} // namespace orb::app
