// Register, EEPROM and watch edits and Fill All against tarnwick-sim: the read, write and
// read-back sequences as the simulator received them, and the values the views show.
#include <gtest/gtest.h>

#include <cstdio>

#include "orb/core/debug/register_edits.h"
#include "orb/core/views/watch_list.h"
#include "tests/debug/sim_rig.h"

namespace orb::testing {
namespace {

using Lines = std::vector<std::string>;

std::string Hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}
std::string Read(unsigned address) {
    return "39 cmdReadRegister 1 " + Hex4(address);
}
std::string Write(unsigned address, unsigned value) {
    return "64 cmdWriteRegister 2 " + Hex4(address) + " " + Hex4(value);
}

// A dialog that records what it was opened with and answers `answer` (nothing: Cancel).
struct ScriptedDialog {
    std::optional<std::uint16_t> answer;
    std::vector<debug::EditRequest> requests;
    debug::EditDialog Fn() {
        return [this](const debug::EditRequest& request) {
            requests.push_back(request);
            return answer;
        };
    }
};

struct EditSim : ::testing::Test {
    SimRig rig{"XX", "F84"};
    app::Workspace& ws = *rig.parts.ws;
    debug::Debugger& debugger = *rig.parts.debugger;
    TimedUiPort& ui = rig.parts.ui;
    ScriptedDialog dialog;

    void SetUp() override {
        rig.WriteProgram({0x2800}); // goto 0
        rig.BringUp();
        ASSERT_TRUE(debugger.WriteRegister(0x0C, 0x21));
        ASSERT_TRUE(debugger.WriteEepromByte(0x05, 0x11));
        rig.Mark();
    }
};

TEST_F(EditSim, FileRegisterIsWrittenReadBackAndShownInTheWatchList) {
    views::WatchRadix radix = views::WatchRadix::Default;
    ASSERT_TRUE(views::AddWatch(ws, ui, "!0C", radix));
    ASSERT_TRUE(ui.IsShowing(View::Watch));
    rig.Mark();
    dialog.answer = 0x55;
    debug::EditFileRegister(ws, ui, debugger, 0x0C, dialog.Fn());
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].DisplayCode, 0xF0);
    EXPECT_EQ(dialog.requests[0].Suffix, "F0C");
    EXPECT_EQ(dialog.requests[0].Value, 0x21); // the emulator's value, not the copy
    EXPECT_EQ(rig.Log(), (Lines{Read(0x0C), Write(0x0C, 0x55), Read(0x0C)}));
    EXPECT_EQ(ws.Target.FileRegisters[0x0C], 0x55);
    EXPECT_TRUE(ws.ValuesStale.FileRegisters);
    EXPECT_TRUE(ws.ValuesStale.Watch);
    EXPECT_EQ(views::WatchLines(ws), Lines{"0C: 55h"});
}

TEST_F(EditSim, UnchangedCancelledOrBusyEditsWriteNothing) {
    dialog.answer = 0x21; // the value it already has
    debug::EditFileRegister(ws, ui, debugger, 0x0C, dialog.Fn());
    dialog.answer.reset();
    debug::EditFileRegister(ws, ui, debugger, 0x0C, dialog.Fn());
    EXPECT_EQ(rig.Log(), (Lines{Read(0x0C), Read(0x0C)}));
    rig.Mark();
    ws.Busy = true;
    dialog.answer = 0x99;
    debug::EditFileRegister(ws, ui, debugger, 0x0C, dialog.Fn());
    debug::EditEepromByte(ws, ui, debugger, 0x05, dialog.Fn());
    EXPECT_EQ(dialog.requests.size(), 2u);
    EXPECT_TRUE(rig.Log().empty());
}

TEST_F(EditSim, EepromByteReadsBackAfterAReset) {
    dialog.answer = 0xA5;
    debug::EditEepromByte(ws, ui, debugger, 0x05, dialog.Fn());
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].Suffix, "File Register 05");
    EXPECT_EQ(dialog.requests[0].Value, 0x11);
    EXPECT_EQ(rig.Log(), (Lines{"41 cmdReadEeprom 1 0005", "67 cmdWriteEeprom 2 0005 00A5",
                                "41 cmdReadEeprom 1 0005"}));
    EXPECT_EQ(ws.Target.EepromData[5], 0xA5);
    EXPECT_TRUE(ws.ValuesStale.Eeprom);
    debugger.mRunResetClick();
    ws.Target.EepromData.fill(0);
    ASSERT_TRUE(debugger.ReadEepromData());
    EXPECT_EQ(ws.Target.EepromData[5], 0xA5);
}

TEST_F(EditSim, SpecialRegisterEditRefreshesWithoutTheTrace) {
    ws.TraceAvailable = true;
    const app::SpecialRegister fsr{"FSR", 0x04, 0, 0xF0};
    ASSERT_TRUE(debugger.WriteRegister(0x04, 0x20));
    rig.Mark();
    dialog.answer = 0x2C;
    debug::EditSpecialRegister(ws, ui, debugger, fsr, dialog.Fn());
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].Suffix, "FSR");
    const Lines log = rig.Log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 3), (Lines{Read(4), Write(4, 0x2C), Read(4)}));
    for (const std::string& line : log)
        EXPECT_NE(line.rfind("27 cmdTraceStatus", 0), 0u) << line;
    EXPECT_EQ(log.back().rfind("11 cmdReadFileRegisters", 0), 0u);
    EXPECT_FALSE(ws.SkipTraceTransfer);
    EXPECT_EQ(ws.Target.FileRegisters[0x04], 0x2C);
    EXPECT_TRUE(ws.ValuesStale.SpecialRegisters);
}

TEST_F(EditSim, WatchEditWritesTheRegisterOfABitWatchAndRefusesValues) {
    views::WatchRadix radix = views::WatchRadix::Default;
    ASSERT_TRUE(views::AddWatch(ws, ui, "!0C.1", radix));
    ws.WatchTable[1] = {"K", views::KindValue, 0x0C, 0, 0, views::FlagSymbol};
    rig.Mark();
    dialog.answer = 0x23;
    debug::EditWatch(ws, ui, debugger, 0, dialog.Fn());
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].Suffix, "0C.1");
    EXPECT_EQ(rig.Log(), (Lines{Read(0x0C), Write(0x0C, 0x23), Read(0x0C)}));
    EXPECT_EQ(views::WatchLines(ws)[0], "0C.1: 1b");

    rig.Mark();
    debug::EditWatch(ws, ui, debugger, 1, dialog.Fn());
    EXPECT_EQ(dialog.requests.size(), 1u);
    EXPECT_TRUE(rig.Log().empty());
    EXPECT_EQ(ui.LastStatus(), views::NotARegisterText);
}

TEST(FillAllSim, EveryGeneralPurposeAddressInRisingOrderButTheBankMirrors) {
    SimRig rig("5X", "57"); // RamStart 08, RamEnd 7F
    rig.WriteProgram({0x0A00}, {{0x7FF, 0x0A00}}, 0x0FF9);
    rig.BringUp();
    rig.parts.debugger->ReadFileRegisters();
    const auto before = rig.parts.ws->Target.FileRegisters;
    rig.Mark();
    ScriptedDialog dialog;
    dialog.answer = 0x3C;
    debug::FillAllFileRegisters(*rig.parts.ws, rig.parts.ui, *rig.parts.debugger, dialog.Fn());
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].Suffix, "ALL");
    EXPECT_EQ(dialog.requests[0].Value, 0xFF);
    Lines want;
    for (unsigned a = 0x08; a <= 0x7F; ++a) // 20-2F, 40-4F, 60-6F are 00-0F again
        if (a < 0x20 || (a & 0x1F) >= 0x10)
            want.push_back(Write(a, 0x3C));
    want.push_back("11 cmdReadFileRegisters 0");
    EXPECT_EQ(rig.Log(), want);
    EXPECT_EQ(rig.parts.ws->Target.FileRegisters[0x7F], 0x3C);
    // PCL, STATUS (with its page bits) and FSR are as the program left them.
    for (const unsigned special : {0x02u, 0x03u, 0x04u})
        EXPECT_EQ(rig.parts.ws->Target.FileRegisters[special], before[special]) << special;
    EXPECT_TRUE(rig.parts.ws->ValuesStale.FileRegisters);
}

} // namespace
} // namespace orb::testing
