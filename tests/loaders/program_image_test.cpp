#include "orb/core/loaders/program_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/hex_records.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::loaders {
namespace {

using orb::testing::HexRecord;
using enum app::CoreFamilyKind;

class LoadHexFileTest : public ::testing::Test {
protected:
    LoadHexFileTest() : settings(dir.File("ORB.INI")) {
        ws.SourceFileName = dir.File("prog.asm");
        ws.Config.SourceType = 1; // MPASM
        ws.OtherFileKind = app::OtherFile::None;
    }

    bool Load(const std::string& hexText, const char* name = "prog.HEX") {
        dir.Write(name, hexText);
        loaded = LoadHexFile(ws, settings, ui);
        return loaded.Ok;
    }
    std::string Setting(const char* key) const { return settings.ReadText(key); }
    bool ImageEmpty() const {
        for (const app::ProgramWord& e : ws.ProgramImage)
            if (e.Instruction != app::NoInstruction)
                return false;
        return true;
    }

    orb::testing::TempDir dir;
    app::SettingsStore settings;
    orb::testing::RecordingUiPort ui;
    app::Workspace ws;
    app::Result loaded; // the last Load's
};

TEST_F(LoadHexFileTest, EndRecordOnlyLoadsNothingAndReportsMissingFuses) {
    ws.ProgramImage[3].SourceLine = 7;
    ws.ProgramImage[3].Breakpoint = 1;
    ws.ProgramImage[3].Instruction = 0x1234;
    EXPECT_TRUE(Load(":00000001FF\n"));
    EXPECT_TRUE(ImageEmpty());
    EXPECT_EQ(ws.ProgramImage[3].Breakpoint, 0);
    EXPECT_EQ(ws.ProgramImage[3].SourceLine, 7); // the line map is the debug loader's
    ASSERT_EQ(ui.Statuses.size(), 1u);
    EXPECT_EQ(ui.Statuses[0].Text, FuseSettingsNotFound);
    EXPECT_EQ(ui.Statuses[0].Colour, StatusColour::Normal);
    EXPECT_EQ(Setting("OSC"), app::MissingText);
}

TEST_F(LoadHexFileTest, DataRecordStoresLowByteFirst) {
    EXPECT_TRUE(Load(":020000000C0AE8\n:00000001FF\n"));
    EXPECT_EQ(ws.ProgramImage[0].Instruction, 0x0A0C);
    EXPECT_EQ(ws.ProgramImage[1].Instruction, app::NoInstruction);
}

TEST_F(LoadHexFileTest, WordsAreStoredUnmaskedAndLaterRecordsOverwrite) {
    EXPECT_TRUE(Load(HexRecord(0x10, {0x01, 0x02, 0xFF, 0xFF}) + HexRecord(0x12, {0x34, 0x12}) +
                     HexRecord(0x1FF8, {0xAA, 0xBB})));
    EXPECT_EQ(ws.ProgramImage[8].Instruction, 0x0201);
    EXPECT_EQ(ws.ProgramImage[9].Instruction, 0x1234);
    EXPECT_EQ(ws.ProgramImage[0x0FFC].Instruction, 0xBBAA); // last data word address
}

TEST_F(LoadHexFileTest, ConfigurationWordOfEitherCoreSetsOscillatorAndWatchdog) {
    for (std::uint16_t byteAddress : {0x400E, 0x1FFE}) {
        SCOPED_TRACE(byteAddress);
        ws.Config.Osc = 3;
        ws.Config.Wdt = true;
        EXPECT_TRUE(Load(HexRecord(byteAddress, {0xF9, 0x3F}) + ":00000001FF\n"));
        EXPECT_EQ(ws.Config.Osc, 1); // XT
        EXPECT_FALSE(ws.Config.Wdt);
        EXPECT_EQ(Setting("OSC"), "1");
        EXPECT_EQ(Setting("WDT"), "0");
        EXPECT_EQ(Setting("DEVICE"), app::MissingText); // MPASM project
    }
    EXPECT_TRUE(Load(HexRecord(0x400E, {0xF7, 0x3F}) + HexRecord(0x400E, {0x06, 0x3F})));
    EXPECT_EQ(ws.Config.Osc, 2); // the last configuration record counts
    EXPECT_TRUE(ws.Config.Wdt);
    EXPECT_EQ(Setting("WDT"), "1");
    EXPECT_TRUE(ImageEmpty());
}

// The loaded device's core decides which words are program and which the configuration.
TEST_F(LoadHexFileTest, TheCoreDecidesWhereProgramWordsAndTheConfigurationAre) {
    struct Case {
        const char* What;
        app::CoreFamilyKind Family;
        std::uint16_t ProgramTop;
        std::uint16_t ByteAddress;
        int Word; // the image word at ByteAddress / 2 afterwards, -1 for none
        int Osc;  // the oscillator read from the configuration, -1 when none was read
    };
    const Case cases[] = {
        {"14-bit 4K: word at 0xFFD", MidRange14, 0x0FFF, 0x1FFA, 0x0123, -1},
        {"14-bit 4K: word at 0xFFF", MidRange14, 0x0FFF, 0x1FFE, 0x0123, -1},
        {"14-bit: configuration at 0x2007", MidRange14, 0x0FFF, 0x400E, -1, 3},
        {"12-bit: configuration at 0xFFF", Baseline12, 0x01FF, 0x1FFE, -1, 3},
        {"12-bit: 0x2007 is nothing", Baseline12, 0x01FF, 0x400E, -1, -1},
        {"12-bit: 0xFFD is nothing", Baseline12, 0x07FF, 0x1FFA, -1, -1},
        {"no device: either configuration", Baseline12, 0, 0x400E, -1, 3},
        {"14-bit: ID locations are nothing", MidRange14, 0x03FF, 0x4000, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ws.Device.Family = c.Family;
        ws.Device.ProgramTop = c.ProgramTop;
        ws.Config.Osc = 0;
        ui.Statuses.clear();
        EXPECT_TRUE(Load(HexRecord(c.ByteAddress, {0x23, 0x01}) + ":00000001FF\n"));
        const unsigned at = c.ByteAddress / 2u;
        if (at < ws.ProgramImage.size()) {
            EXPECT_EQ(ws.ProgramImage[at].Instruction, c.Word < 0 ? app::NoInstruction : c.Word);
        }
        EXPECT_EQ(ws.Config.Osc, c.Osc < 0 ? 0 : c.Osc);
        EXPECT_EQ(ui.LastStatus() == FuseSettingsNotFound, c.Osc < 0);
    }
}

TEST_F(LoadHexFileTest, FusesAreReadByTheDevicesLayout) {
    struct Case {
        const char* What;
        std::uint8_t WatchdogOption;
        std::uint8_t Config;
        int Osc;
        bool Wdt;
    };
    const Case cases[] = {
        {"bits 0-1 and 2: XT, watchdog on", 1, 0x0D, 1, true},
        {"bits 0-1 and 2: HS, watchdog off", 1, 0x0A, 2, false},
        // PIC16C505: _XT_OSC & _WDT_ON is 0x...9 (XT 001, watchdog bit 3).
        {"505: XT, watchdog on", app::WatchdogAtBit3, 0x39, 1, true},
        {"505: LP, watchdog off", app::WatchdogAtBit3, 0x30, 0, false},
        {"505: HS, watchdog on", app::WatchdogAtBit3, 0x0A, 2, true},
        {"505: internal RC", app::WatchdogAtBit3, 0x04, 3, false},
        {"505: external RC with CLKOUT", app::WatchdogAtBit3, 0x0F, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ws.Device.WatchdogOption = c.WatchdogOption;
        EXPECT_TRUE(Load(HexRecord(0x1FFE, {c.Config, 0x0F})));
        EXPECT_EQ(ws.Config.Osc, c.Osc);
        EXPECT_EQ(ws.Config.Wdt, c.Wdt);
        EXPECT_EQ(Setting("OSC"), std::to_string(c.Osc));
        EXPECT_EQ(Setting("WDT"), c.Wdt ? "1" : "0");
    }
}

TEST_F(LoadHexFileTest, Inhx16IsRefusedWithTheFormatsOrbReads) {
    struct Case {
        const char* What;
        app::CoreFamilyKind Family;
        std::uint16_t ProgramTop;
        std::string Text;
    };
    const Case cases[] = {
        // Word addresses: the configuration word at 0x2007 is an odd address.
        {"odd address, no device", Baseline12, 0, HexRecord(0x2007, {0x3F, 0xF9})},
        // High byte first: 0x1683 (bsf STATUS,RP0) reads as 0x8316.
        {"14-bit word too wide", MidRange14, 0x03FF, HexRecord(0x0000, {0x16, 0x83})},
        // movwf 0x08 (0x0028) reads as 0x2800.
        {"12-bit word too wide", Baseline12, 0x01FF, HexRecord(0x0000, {0x00, 0x28})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ws.Device.Family = c.Family;
        ws.Device.ProgramTop = c.ProgramTop;
        ui.Messages.clear();
        EXPECT_FALSE(Load(c.Text + ":00000001FF\n"));
        EXPECT_EQ(loaded.Message, dir.File("prog.HEX") + ": " + std::string(ErrorNotInhx8m));
        ASSERT_EQ(ui.Messages.size(), 1u);
        EXPECT_NE(ui.Messages[0].Text.find("INHX8M"), std::string::npos) << ui.Messages[0].Text;
        EXPECT_NE(ui.Messages[0].Text.find("prog.HEX"), std::string::npos);
        EXPECT_EQ(Setting("OSC"), app::MissingText);
    }
    // Words that fit the core load as they are.
    ws.Device.Family = app::CoreFamilyKind::MidRange14;
    ws.Device.ProgramTop = 0x03FF;
    ui.Messages.clear();
    EXPECT_TRUE(Load(HexRecord(0x0000, {0x83, 0x16})));
    EXPECT_EQ(ws.ProgramImage[0].Instruction, 0x1683);
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(LoadHexFileTest, DeviceRecordSetsDeviceAndOnlyKotaStoresIt) {
    const std::string obj = HexRecord(0xFFFE, {0x84, 0x00}) + HexRecord(0x1FFE, {0xFD, 0x0F});
    ws.Config.SourceType = 1;
    EXPECT_TRUE(Load(obj));
    EXPECT_EQ(ws.Config.DeviceName, "84");
    EXPECT_EQ(Setting("DEVICE"), app::MissingText);

    ws.Config.SourceType = 0; // KOTA reads the OBJ file
    ws.Config.DeviceName = "54";
    EXPECT_TRUE(Load(obj, "prog.OBJ"));
    EXPECT_EQ(ws.Config.DeviceName, "84");
    EXPECT_EQ(Setting("DEVICE"), "84");

    EXPECT_TRUE(Load(HexRecord(0xFFFE, {0x20, 0x06}), "prog.OBJ"));
    EXPECT_EQ(ws.Config.DeviceName, "620");
}

TEST_F(LoadHexFileTest, IdLocationsEepromDataAndOtherRecordTypesChangeNothing) {
    EXPECT_TRUE(Load(HexRecord(0x4000, {1, 0, 2, 0}) + HexRecord(0x4200, {1, 0}) +
                     HexRecord(0x1FFA, {1, 0, 2, 0}) + HexRecord(0, {0, 0}, 4) + ":00000001FF\n" +
                     HexRecord(0x0002, {0x55, 0x00})));
    EXPECT_EQ(ws.ProgramImage[1].Instruction, 0x0055); // reading goes on after the end record
    ws.ProgramImage[1].Instruction = app::NoInstruction;
    EXPECT_TRUE(ImageEmpty());
    EXPECT_EQ(ui.LastStatus(), FuseSettingsNotFound);
}

TEST_F(LoadHexFileTest, LowerCaseDigitsCrlfAndStrayLinesAreRead) {
    EXPECT_TRUE(Load("; a comment\r\n:020000000c0ae8\r\n\r\n :02000000FFFF00\r\n"));
    EXPECT_EQ(ws.ProgramImage[0].Instruction, 0x0A0C);
}

TEST_F(LoadHexFileTest, MalformedRecordsFailAndKeepWhatWasStored) {
    const std::string good = HexRecord(0x40, {0x0C, 0x0A});
    const char* bad[] = {
        ":03000000010203F7\n", // odd byte count
        ":0Z000000\n",         // byte count not hexadecimal
        ":02000G00010200\n",   // address not hexadecimal
        ":04000000010203\n",   // data cut short: digits run out
        ":0200000001\n",       // one digit of a byte
        ":02000000010X00\n",   // data digit not hexadecimal
        ":00400E0001\n",       // configuration record without data
        ":02FFFE000A0000\n",   // device record "000A" is not decimal
        // One line split in two literals. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        ":28000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000\n", // 40 bytes: the data runs past column 80
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(Load(good + line + HexRecord(0x400E, {0xF9, 0x3F})));
        EXPECT_EQ(loaded.Message, dir.File("prog.HEX") + ": Error in HEX file");
        EXPECT_EQ(ws.ProgramImage[0x20].Instruction, 0x0A0C);
        EXPECT_EQ(Setting("OSC"), app::MissingText);
    }
    EXPECT_TRUE(ui.Statuses.empty());
}

TEST_F(LoadHexFileTest, DeviceNameReadBeforeAFailureIsKept) {
    ws.Config.SourceType = 0;
    EXPECT_FALSE(Load(HexRecord(0xFFFE, {0x71, 0x00}) + ":03000000010203F7\n" +
                          HexRecord(0x1FFE, {0xFD, 0x0F}),
                      "prog.OBJ"));
    EXPECT_EQ(ws.Config.DeviceName, "71");
    EXPECT_EQ(Setting("DEVICE"), app::MissingText);
}

TEST_F(LoadHexFileTest, ReloadAfterFailureStartsFromAnEmptyImage) {
    EXPECT_FALSE(Load(HexRecord(0x20, {1, 2}) + ":03000000010203F7\n"));
    EXPECT_EQ(ws.ProgramImage[0x10].Instruction, 0x0201);
    EXPECT_TRUE(Load(HexRecord(0, {3, 4})));
    EXPECT_EQ(ws.ProgramImage[0x10].Instruction, app::NoInstruction);
    EXPECT_EQ(ws.ProgramImage[0].Instruction, 0x0403);
}

TEST_F(LoadHexFileTest, MissingOrUnreadableFileFailsNamingTheFile) {
    EXPECT_EQ(LoadHexFile(ws, settings, ui).Message, dir.File("prog.HEX") + ": file not found!");
    std::filesystem::create_directory(dir.File("prog.HEX"));
    EXPECT_EQ(LoadHexFile(ws, settings, ui).Message,
              dir.File("prog.HEX") + " is not a regular file!");
}

// The fuses are in force for the session even when ORB.INI cannot take them: the load
// succeeds and the failed write is reported.
TEST_F(LoadHexFileTest, ASettingThatCannotBeWrittenIsReportedAndTheLoadGoesOn) {
    std::filesystem::create_directory(dir.File("ORB.INI"));
    EXPECT_TRUE(Load(HexRecord(0x400E, {0xF9, 0x3F})));
    EXPECT_EQ(ws.Config.Osc, 1);
    ASSERT_FALSE(ui.Statuses.empty());
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_NE(ui.LastStatus().find("ORB.INI"), std::string::npos) << ui.LastStatus();
}

TEST_F(LoadHexFileTest, ProgramFileNameFollowsProjectKindAndFallsBackToLowerCase) {
    struct Case {
        app::OtherFile OtherFileKind;
        std::uint8_t SourceType;
        const char* Extension;
    } cases[] = {{app::OtherFile::None, 0, ".OBJ"}, {app::OtherFile::None, 1, ".HEX"},
                 {app::OtherFile::None, 2, ".HEX"}, {app::OtherFile::None, 3, ".HEX"},
                 {app::OtherFile::Cod, 0, ".HEX"},  {app::OtherFile::Hex, 4, ".HEX"},
                 {app::OtherFile::Obj, 4, ".OBJ"},  {app::OtherFile::Obj, 1, ".OBJ"}};
    for (const Case& c : cases) {
        ws.OtherFileKind = c.OtherFileKind;
        ws.Config.SourceType = c.SourceType;
        EXPECT_EQ(ProgramFileName(ws), dir.File(std::string("prog") + c.Extension));
    }
    ws.OtherFileKind = app::OtherFile::None;
    ws.Config.SourceType = 1;
    ws.SourceFileName = dir.File("noext");
    EXPECT_EQ(ProgramFileName(ws), dir.File("noext.HEX"));
    ws.SourceFileName = dir.File("v1.2/prog");
    EXPECT_EQ(ProgramFileName(ws), dir.File("v1.2/prog.HEX"));

    ws.SourceFileName = dir.File("prog.asm");
    dir.Write("prog.hex", HexRecord(0, {1, 0}));
    EXPECT_EQ(ProgramFileName(ws), dir.File("prog.hex"));
    dir.Write("prog.HEX", HexRecord(0, {2, 0}));
    EXPECT_EQ(ProgramFileName(ws), dir.File("prog.HEX")); // the upper-case name comes first
}

TEST(ReadHexRecords, LongLinesAreCutAtColumn80) {
    app::Workspace ws;
    // 36 data bytes end in column 81: the record runs out of digits.
    std::string record = orb::testing::HexRecord(0, std::vector<std::uint8_t>(36, 0x11));
    std::istringstream in(record);
    EXPECT_EQ(ReadHexRecords(in, ws).Message, ErrorInHexFile);
    // 34 bytes end in column 77; the checksum beyond column 80 is dropped unread.
    std::istringstream fits(orb::testing::HexRecord(0, std::vector<std::uint8_t>(34, 0x11)));
    const auto read = ReadHexRecords(fits, ws);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read.Value->has_value());
    EXPECT_EQ(ws.ProgramImage[16].Instruction, 0x1111);
}

} // namespace
} // namespace orb::loaders
