// Breakpoint installation, toggling (halted, running, before the first bring-up, from the
// code window) and Clear All, against a scripted emulator.
#include <gtest/gtest.h>

#include "tests/debug/debugger_fixture.h"
#include "tests/debug/scripted_emulator.h"

namespace orb::testing {
namespace {

using Request = ScriptedEmulator::Request;
using namespace std::chrono_literals;

struct Breakpoints : ::testing::Test, DebuggerParts {
    Breakpoints() {
        auto owned = std::make_unique<RecordingSerialPort>(&clock);
        port = owned.get();
        emu = std::make_unique<ScriptedEmulator>(*port, app::ProductXX);
        Connect(std::move(owned), "/dev/scripted");
        Emulator(app::ProductXX, app::CoreFamilyKind::MidRange14);
        ws->NeedsBringUp = false;
        ws->Device.ProgramTop = 0x3FF;
        ws->EditorLineCount = 40;
        for (int a = 0; a < 0x20; ++a)
            ws->ProgramImage[a].Instruction = static_cast<std::uint16_t>(0x3000 + a);
        MapLines(0x00, 0x1F, 10); // line 10 at 0x00 ... line 41 at 0x1F
        emu->OnRequest = [this](const Request& r) {
            sleepsAt.push_back(clock.Sleeps.size());
            (void)r;
        };
    }
    RecordingSerialPort* port = nullptr;
    std::unique_ptr<ScriptedEmulator> emu;
    std::vector<std::size_t> sleepsAt; // clock.Sleeps.size() when each request arrived
};

TEST_F(Breakpoints, SetBreakpointsDropsLinesWithoutCodeAndWaitsOnce) {
    ws->LineBreakpoints[5] = 1;  // no code
    ws->LineBreakpoints[12] = 1; // 0x02
    ws->LineBreakpoints[20] = 1; // 0x0A
    EXPECT_TRUE(debugger->SetBreakpoints());
    EXPECT_EQ(ws->LineBreakpoints[5], 0);
    EXPECT_EQ(emu->Log, (std::vector<Request>{{emulator::cmdSetBreakpoint, {0x02}},
                                              {emulator::cmdWriteProgram, {0x02, 0}},
                                              {emulator::cmdSetBreakpoint, {0x0A}},
                                              {emulator::cmdWriteProgram, {0x0A, 0}}}));
    EXPECT_EQ(ws->ProgramImage[0x02].Breakpoint, 1);
    ASSERT_EQ(clock.Sleeps.size(), 1u);
    EXPECT_EQ(clock.Sleeps[0], 1s);
    EXPECT_EQ(sleepsAt.front(), 1u) << "the wait comes before the first breakpoint";

    // Nothing flagged: no wait at all.
    clock.Sleeps.clear();
    ws->LineBreakpoints.fill(0);
    EXPECT_TRUE(debugger->SetBreakpoints());
    EXPECT_TRUE(clock.Sleeps.empty());
}

TEST_F(Breakpoints, ToggleFromTheEditorWritesTheWordFirstAndBack) {
    ws->EditorLine = 12;
    debugger->ToggleBreakpoint(debug::ToggleSender::Editor);
    EXPECT_EQ(ws->LineBreakpoints[12], 1);
    EXPECT_EQ(emu->Log, (std::vector<Request>{{emulator::cmdWriteProgram, {0x02, 0}},
                                              {emulator::cmdSetBreakpoint, {0x02}}}));
    EXPECT_EQ(ui.LastStatus(), "Ready.");
    emu->Log.clear();
    debugger->mEditToggleBreakpoint1Click();
    EXPECT_EQ(ws->LineBreakpoints[12], 0);
    EXPECT_EQ(ws->ProgramImage[0x02].Breakpoint, 0);
    EXPECT_EQ(emu->Log, (std::vector<Request>{{emulator::cmdWriteProgram, {0x02, 0x3002}},
                                              {emulator::cmdClearBreakpoint, {0x02}}}));
}

TEST_F(Breakpoints, ToggleFromTheCodeWindowFollowsTheAddressLine) {
    ws->SelectedCodeAddress = 0x02; // line 12
    debugger->ToggleBreakpoint(debug::ToggleSender::CodeWindow);
    EXPECT_EQ(ws->EditorLine, 12);
    EXPECT_EQ(ws->LineBreakpoints[12], 1);
    EXPECT_EQ(ws->ProgramImage[0x02].Breakpoint, 1);

    // An address without a line: only the emulator breakpoint.
    ws->SelectedCodeAddress = 0x100;
    debugger->ToggleBreakpoint(debug::ToggleSender::CodeWindow);
    EXPECT_EQ(ws->EditorLine, -1);
    EXPECT_EQ(ws->ProgramImage[0x100].Breakpoint, 1);
    EXPECT_EQ(std::count(ws->LineBreakpoints.begin(), ws->LineBreakpoints.end(), 1), 1);
}

TEST_F(Breakpoints, InvalidLineBeepsAndBeforeBringUpOnlyTheFlagChanges) {
    ws->EditorLine = 5; // a comment line
    debugger->ToggleBreakpoint(debug::ToggleSender::Editor);
    EXPECT_EQ(ui.LastStatus(), "Invalid line!");
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_EQ(ws->LineBreakpoints[5], 0);
    EXPECT_TRUE(emu->Log.empty());

    ws->NeedsBringUp = true;
    debugger->ToggleBreakpoint(debug::ToggleSender::Editor);
    EXPECT_EQ(ws->LineBreakpoints[5], 1);
    ws->EditorLine = 12;
    debugger->ToggleBreakpoint(debug::ToggleSender::Editor);
    EXPECT_EQ(ws->LineBreakpoints[12], 1);
    EXPECT_EQ(ws->ProgramImage[0x02].Breakpoint, 0);
    EXPECT_TRUE(emu->Log.empty()) << "no transaction before the first bring-up";
}

TEST_F(Breakpoints, ToggleWhileRunningHaltsChangesAndResumes) {
    emu->HaltAfter = -1ms; // the target runs until halted
    ws->EditorLine = 12;
    bool toggled = false;
    ui.OnPendingEvents = [&] {
        if (toggled)
            return;
        toggled = true;
        emu->Log.clear();
        clock.Sleeps.clear();
        debugger->ToggleBreakpoint(debug::ToggleSender::Editor);
        EXPECT_EQ(emu->Log, (std::vector<Request>{{emulator::cmdHalt, {}},
                                                  {emulator::cmdWriteProgram, {0x02, 0}},
                                                  {emulator::cmdSetBreakpoint, {0x02}},
                                                  {emulator::cmdGo, {}}}));
        EXPECT_EQ(clock.Sleeps.front(), 500ms);
        EXPECT_EQ(ui.LastStatus(), "Running...");
        EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Running);

        // A comment line while running: refused, and the target runs on.
        emu->Log.clear();
        ws->EditorLine = 5;
        debugger->ToggleBreakpoint(debug::ToggleSender::Editor);
        EXPECT_EQ(ui.LastStatus(), "Invalid line!");
        EXPECT_EQ(emu->Log, (std::vector<Request>{{emulator::cmdHalt, {}}, {emulator::cmdGo, {}}}));
        debugger->mRunHaltClick();
    };
    debugger->mRunGoClick();
    EXPECT_TRUE(toggled);
    EXPECT_FALSE(ws->Busy);
}

// The target stopped at its breakpoint just before a toggle: the waiting notice is that
// stop, so the toggle neither halts nor restarts the target, and the Go reports the stop.
TEST_F(Breakpoints, ToggleTakesAWaitingHaltNoticeAsTheStop) {
    ws->ProgramImage[0x05].Breakpoint = 1;
    emu->OnRequest = [&](const Request& r) {
        if (r.Command == emulator::cmdGo)
            emu->Pc = 0x06; // stopped at the breakpoint at 0x05
    };
    bool toggled = false;
    ui.OnPendingEvents = [&] {
        if (toggled)
            return;
        toggled = true;
        clock.Advance(100ms); // the notice is in
        ws->SelectedCodeAddress = 0x10;
        debugger->ToggleBreakpoint(debug::ToggleSender::CodeWindow);
    };
    debugger->mRunGoClick();
    ASSERT_TRUE(toggled);
    EXPECT_TRUE(emu->Commands(emulator::cmdHalt).empty());
    EXPECT_EQ(emu->Commands(emulator::cmdGo).size(), 1u);
    EXPECT_EQ(emu->Commands(emulator::cmdSetBreakpoint),
              (std::vector<Request>{{emulator::cmdSetBreakpoint, {0x10}}}));
    EXPECT_EQ(ui.LastStatus(), "User breakpoint at 0005.");
    EXPECT_EQ(ws->Target.ProgramCounter, 0x05);
    EXPECT_FALSE(ws->Busy);
}

TEST_F(Breakpoints, ClearAllScansTheProgramAndEveryLine) {
    ws->ProgramImage[0x02].Breakpoint = 1;
    ws->ProgramImage[0x3FF].Breakpoint = 1;
    ws->ProgramImage[0x400].Breakpoint = 1; // beyond ProgramTop: not scanned
    ws->LineBreakpoints[1] = 1;
    ws->LineBreakpoints[32768] = 1;
    debugger->mEditClearAllBreakPointsClick();
    EXPECT_EQ(emu->Log, (std::vector<Request>{{emulator::cmdClearBreakpoints, {}},
                                              {emulator::cmdWriteProgram, {0x02, 0x3002}},
                                              {emulator::cmdWriteProgram, {0x3FF, 0xFFFF}}}));
    EXPECT_EQ(ws->ProgramImage[0x3FF].Breakpoint, 0);
    EXPECT_EQ(ws->ProgramImage[0x400].Breakpoint, 1);
    EXPECT_EQ(std::count(ws->LineBreakpoints.begin(), ws->LineBreakpoints.end(), 1), 0);
    EXPECT_EQ(StatusTexts(ui), (std::vector<std::string>{"Clearing Breakpoints...", "Ready."}));
    EXPECT_FALSE(ws->Busy);
}

} // namespace
} // namespace orb::testing
