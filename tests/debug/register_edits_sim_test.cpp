// Register, EEPROM and watch edits and Fill All against tarnwick-sim: the read, write and
// read-back sequences as the simulator received them, and the values the views show.
#include <gtest/gtest.h>

#include <cstdio>

#include "orb/core/debug/register_edits.h"
#include "orb/core/views/register_grids.h"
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

// The values the program changed between two stops, as the views show them apart: a step
// marks what it changed and nothing else, an edit is not the program's change, and the first
// stop after a download marks nothing.
TEST(ChangedValuesSim, AcrossStepsEditsAndDownloads) {
    SimRig rig("XX", "F84");
    app::Workspace& ws = *rig.parts.ws;
    debug::Debugger& debugger = *rig.parts.debugger;
    rig.WriteProgram({0x0A8C, 0x0000, 0x2800}); // incf 0C,f; nop; goto 0
    rig.parts.ui.Show(View::FileRegisters);
    rig.parts.ui.Show(View::Eeprom);
    rig.parts.ui.Show(View::Watch);
    views::WatchRadix radix = views::WatchRadix::Default;
    ASSERT_TRUE(views::AddWatch(ws, rig.parts.ui, "!0C", radix));
    ASSERT_TRUE(views::AddWatch(ws, rig.parts.ui, "!0C.1", radix));
    ASSERT_TRUE(views::AddWatch(ws, rig.parts.ui, "!0D", radix));
    ASSERT_TRUE(debugger.WriteRegister(0x0C, 0x01));
    rig.BringUp();
    for (unsigned a = 0; a < app::FileRegisterCount; ++a)
        ASSERT_FALSE(views::RegisterChanged(ws, a)) << "first stop, register " << a;

    ws.Target.FileRegisters[0x0C] = 0x01; // as the reset left it
    ASSERT_TRUE(debugger.WriteRegister(0x0C, 0x01));
    debugger.mRunSingleStepClick(); // incf 0C: 01 -> 02
    ASSERT_EQ(ws.Target.FileRegisters[0x0C], 0x02);
    EXPECT_TRUE(views::RegisterChanged(ws, 0x0C));
    EXPECT_TRUE(views::RegisterChanged(ws, 0x02)); // PCL
    EXPECT_FALSE(views::RegisterChanged(ws, 0x0D));
    EXPECT_FALSE(views::EepromChanged(ws, 0));
    EXPECT_TRUE(views::WatchEntryChanged(ws, 0));
    EXPECT_TRUE(views::WatchEntryChanged(ws, 1)); // bit 1 went from 0 to 1
    EXPECT_FALSE(views::WatchEntryChanged(ws, 2));

    // The user's edit of 0D is not a change of the program's; 0C stays marked.
    ScriptedDialog dialog;
    dialog.answer = 0x55;
    debug::EditFileRegister(ws, rig.parts.ui, debugger, 0x0D, dialog.Fn());
    ASSERT_EQ(ws.Target.FileRegisters[0x0D], 0x55);
    EXPECT_FALSE(views::RegisterChanged(ws, 0x0D));
    EXPECT_TRUE(views::RegisterChanged(ws, 0x0C));

    debugger.mRunSingleStepClick(); // nop: only the PC moves
    EXPECT_FALSE(views::RegisterChanged(ws, 0x0C));
    EXPECT_FALSE(views::RegisterChanged(ws, 0x0D));
    EXPECT_TRUE(views::RegisterChanged(ws, 0x02));

    ws.NeedsBringUp = true; // a new download: nothing is marked
    rig.BringUp();
    for (unsigned a = 0; a < app::FileRegisterCount; ++a)
        ASSERT_FALSE(views::RegisterChanged(ws, a)) << "after the download, register " << a;
}

} // namespace
} // namespace orb::testing
