// Run control against tarnwick-sim on an XX with a PIC16F84: Go to breakpoints, Halt during
// Go and Animate, source-level stepping, Step Over with its temporary breakpoint, Set PC,
// and a port that disappears while the target runs.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <thread>

#include "orb/core/emulator/comm_error.h"
#include "orb/core/emulator/transact.h"

#include "tests/debug/sim_rig.h"

namespace orb::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr std::uint16_t Nop = 0x0000;
constexpr std::uint16_t Return = 0x0008;
std::uint16_t Movlw(unsigned k) {
    return static_cast<std::uint16_t>(0x3000 | (k & 0xFF));
}
std::uint16_t Goto(unsigned a) {
    return static_cast<std::uint16_t>(0x2800 | a);
}
std::uint16_t Call(unsigned a) {
    return static_cast<std::uint16_t>(0x2000 | a);
}

struct RunSim : ::testing::Test {
    SimRig rig{"XX", "F84"};
    app::Workspace& ws = *rig.parts.ws;
    debug::Debugger& debugger = *rig.parts.debugger;
    TimedUiPort& ui = rig.parts.ui;

    // Loads words from address 0 with line i + 1 at address i, and brings them up.
    void Program(const std::vector<std::uint16_t>& words,
                 const std::vector<std::pair<std::uint16_t, std::uint16_t>>& more = {}) {
        rig.WriteProgram(words, more);
        rig.parts.MapLines(0, static_cast<int>(words.size()) - 1, 1);
        ws.EditorLineCount = static_cast<std::int32_t>(words.size()) + 10;
        rig.BringUp();
    }
    void ToggleLine(std::int32_t line) {
        ws.EditorLine = line;
        debugger.ToggleBreakpoint(debug::ToggleSender::Editor);
        rig.Mark();
    }
    // Presses Halt from inside the wait after `polls` window event rounds.
    void HaltAfter(int polls) {
        ui.OnPendingEvents = [this, polls, count = 0]() mutable {
            if (++count == polls)
                debugger.mRunHaltClick();
        };
    }
    // Presses Halt from inside the wait once the simulator has taken the Go: it runs the
    // target for a whole slice before it reads the next command, so the Halt finds the
    // target where a slice of millions of cycles takes it. giveUp bounds the wait for a
    // target expected to stop by itself.
    void HaltOnceRunning(std::chrono::milliseconds giveUp = std::chrono::milliseconds(0)) {
        const auto due = std::chrono::steady_clock::now() + giveUp;
        ui.OnPendingEvents = [this, due, giveUp, done = false]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (done)
                return;
            const bool going = !rig.Log("3 cmdGo").empty();
            if (giveUp.count() == 0 ? going : std::chrono::steady_clock::now() >= due) {
                done = true;
                debugger.mRunHaltClick();
            }
        };
    }
};

std::vector<std::uint16_t> CountingLoop() {
    std::vector<std::uint16_t> words;
    for (unsigned i = 0; i <= 0x10; ++i)
        words.push_back(Movlw(i));
    words.push_back(Goto(0x11));
    return words;
}

TEST_F(RunSim, GoStopsOnAUserBreakpoint) {
    Program(CountingLoop());
    ToggleLine(17); // address 0x10
    debugger.mRunGoClick();
    EXPECT_EQ(ui.LastStatus(), "User breakpoint at 0010.");
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Normal);
    EXPECT_EQ(ws.Target.ProgramCounter, 0x10);
    EXPECT_EQ(ws.Target.ExecLine, 17);
    EXPECT_EQ(rig.Log("36 cmdSetPC"), (Lines{"36 cmdSetPC 1 0010", "36 cmdSetPC 1 0010"}));
    EXPECT_EQ(ui.Beeps.back(), BeepKind::Information);
    EXPECT_FALSE(ws.Busy);
    EXPECT_TRUE(ws.Commands[app::Command::RunGo].Enabled);
    EXPECT_FALSE(ws.Commands[app::Command::RunHalt].Enabled);
    const Lines statuses = StatusTexts(ui);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Running..."), statuses.end());
}

TEST_F(RunSim, GoFromABreakpointThatStepsOntoAnother) {
    Program(CountingLoop());
    ToggleLine(17);
    ToggleLine(18); // 0x11
    ws.EditorLine = 17;
    debugger.mRunSetPCClick(); // the target stands on the breakpoint at 0x10
    rig.Mark();
    debugger.mRunGoClick();
    EXPECT_EQ(rig.Log(), (Lines{"65 cmdWriteProgram 2 0010 3010", "4 cmdStep 0",
                                "65 cmdWriteProgram 2 0010 0000"}));
    EXPECT_EQ(ui.LastStatus(), "User breakpoint at 0011.");
    EXPECT_EQ(ws.Target.ProgramCounter, 0x11);
    EXPECT_FALSE(ws.Busy);
}

TEST_F(RunSim, GoFromABreakpointRunsWithTheRealWordFirst) {
    Program(CountingLoop());
    ToggleLine(1);  // address 0, where the target stands after the reset
    ToggleLine(17); // 0x10
    debugger.mRunGoClick();
    const Lines log = rig.Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 4),
              (Lines{"65 cmdWriteProgram 2 0000 3000", "4 cmdStep 0",
                     "65 cmdWriteProgram 2 0000 0000", "3 cmdGo 0"}));
    EXPECT_EQ(ui.LastStatus(), "User breakpoint at 0010.");
}

// Run to Cursor stops at the caret's line, or earlier at a breakpoint, and leaves no stop
// point behind; a breakpoint of the user's at the cursor stays.
TEST_F(RunSim, RunToCursorStopsThereAndLeavesNothingBehind) {
    Program(CountingLoop());
    ws.EditorLine = 12; // address 0x0B
    // While it runs the stop point is not listed or painted as the user's breakpoint.
    std::size_t listedWhileRunning = 99;
    ui.OnPendingEvents = [&] { listedWhileRunning = views::BreakpointRows(ws).size(); };
    debugger.mRunToCursorClick(debug::ToggleSender::Editor);
    ui.OnPendingEvents = {};
    EXPECT_EQ(listedWhileRunning, 0u);
    EXPECT_EQ(ws.CursorStopAddress, -1);
    EXPECT_EQ(ui.LastStatus(), "Cursor reached at 000B.");
    EXPECT_EQ(ws.Target.ProgramCounter, 0x0B);
    EXPECT_EQ(ws.ProgramImage[0x0B].Breakpoint, 0);
    EXPECT_EQ(ws.LineBreakpoints[12], 0);
    EXPECT_EQ(rig.Log("38 cmdClearBreakpoint"), (Lines{"38 cmdClearBreakpoint 1 000B"}));
    EXPECT_EQ(rig.Log().back(), "38 cmdClearBreakpoint 1 000B");
    EXPECT_FALSE(ws.Busy);

    // A breakpoint on the way stops the run first; the cursor's point goes all the same.
    ToggleLine(15); // 0x0E
    ws.SelectedCodeAddress = 0x10;
    debugger.mRunToCursorClick(debug::ToggleSender::CodeWindow);
    EXPECT_EQ(ui.LastStatus(), "User breakpoint at 000E.");
    EXPECT_EQ(ws.ProgramImage[0x10].Breakpoint, 0);
    EXPECT_EQ(ws.ProgramImage[0x0E].Breakpoint, 1);

    // From the user's breakpoint to the cursor on another: both stay.
    ToggleLine(18); // 0x11
    ws.EditorLine = 18;
    rig.Mark();
    debugger.mRunToCursorClick(debug::ToggleSender::Editor);
    EXPECT_EQ(ws.Target.ProgramCounter, 0x11);
    EXPECT_EQ(ws.ProgramImage[0x11].Breakpoint, 1);
    EXPECT_EQ(ws.ProgramImage[0x0E].Breakpoint, 1);
    EXPECT_TRUE(rig.Log("38 cmdClearBreakpoint").empty());

    // A line with no code is refused like a toggle, and nothing runs.
    rig.Mark();
    ws.EditorLine = 40;
    debugger.mRunToCursorClick(debug::ToggleSender::Editor);
    EXPECT_EQ(ui.LastStatus(), "Invalid line!");
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_TRUE(rig.Log().empty());

    // The Run menu's item runs to the row of the code window while it steers, and the
    // breakpoint list sees the stop point come and go.
    ui.Showing.insert(View::Code);
    ui.Showing.insert(View::Breakpoints);
    debugger.mRunResetClick();
    ws.DebugFocus = app::DebugFocusView::CodeWindow;
    ws.SelectedCodeAddress = 0x0C;
    ws.EditorLine = 3;
    ui.Repaints.clear();
    debugger.mRunToCursorClick();
    EXPECT_EQ(ui.LastStatus(), "Cursor reached at 000C.");
    EXPECT_EQ(ws.ProgramImage[0x0C].Breakpoint, 0);
    EXPECT_GE(std::count(ui.Repaints.begin(), ui.Repaints.end(), View::Breakpoints), 2);
    // Without the code window the editor's line is the cursor.
    ui.Showing.erase(View::Code);
    debugger.mRunToCursorClick();
    EXPECT_EQ(ui.LastStatus(), "User breakpoint at 000E.");
}

// Delete in the breakpoint list takes the breakpoint out of the target and the editor, for
// one set in the editor and one set in the code window alike.
TEST_F(RunSim, ABreakpointDeletedFromTheListIsGoneEverywhere) {
    Program(CountingLoop());
    ToggleLine(17); // address 0x10
    ws.SelectedCodeAddress = 0x05;
    debugger.ToggleBreakpoint(debug::ToggleSender::CodeWindow);
    std::vector<views::BreakpointRow> rows = views::BreakpointRows(ws);
    ASSERT_EQ(rows.size(), 2u);
    rig.Mark();
    debugger.RemoveListedBreakpoint(rows[1]);
    EXPECT_EQ(ws.ProgramImage[0x10].Breakpoint, 0);
    EXPECT_EQ(ws.LineBreakpoints[17], 0);
    EXPECT_EQ(rig.Log("38 cmdClearBreakpoint"), (Lines{"38 cmdClearBreakpoint 1 0010"}));
    debugger.RemoveListedBreakpoint(rows[0]);
    EXPECT_EQ(ws.ProgramImage[0x05].Breakpoint, 0);
    EXPECT_EQ(ws.LineBreakpoints[6], 0);
    EXPECT_TRUE(views::BreakpointRows(ws).empty());
}

TEST_F(RunSim, HaltDuringGo) {
    Program(CountingLoop());
    HaltOnceRunning();
    debugger.mRunGoClick();
    EXPECT_EQ(ui.LastStatus(), "Halted at 0011.");
    EXPECT_EQ(ws.Target.ProgramCounter, 0x11);
    EXPECT_TRUE(ws.StopRequested);
    EXPECT_FALSE(ws.Busy);
    const Lines log = rig.Log();
    EXPECT_EQ(Lines(log.end() - 2, log.end()), (Lines{"5 cmdHalt 0", "12 cmdReadPC 0"}));
    EXPECT_TRUE(rig.Log("36 cmdSetPC").empty()) << "Go returned without touching the state";
    EXPECT_TRUE(ws.Commands[app::Command::RunGo].Enabled);
    // Each look at the queue is followed by a sleep: the wait does not spin.
    EXPECT_EQ(std::count(rig.parts.clock.Sleeps.begin(), rig.parts.clock.Sleeps.end(),
                         debug::Debugger::HaltPollInterval),
              ui.PendingEventCalls);
}

// Halt while the build before a Go waits for its tool ends the build, and nothing is sent.
TEST_F(RunSim, HaltDuringTheBuildBeforeGoEndsOnlyTheBuild) {
    Program(CountingLoop());
    ws.NeedsBuild = true;
    bool cancelRequested = false;
    debugger.Hooks().Build = [&] {
        ws.Building = true;
        debugger.mRunHaltClick();
        cancelRequested = ws.StopRequested;
        ws.Building = false;
        return false;
    };
    debugger.mRunGoClick();
    EXPECT_TRUE(cancelRequested);
    EXPECT_TRUE(rig.Log().empty());
    EXPECT_FALSE(ws.Busy);
}

TEST_F(RunSim, BreakpointsToggledWhileRunningLetTheTargetRunOn) {
    std::vector<std::uint16_t> words = CountingLoop();
    words.push_back(Movlw(0x12)); // after the endless goto: never run
    Program(words);
    int pollsSinceGo = 0;
    ui.OnPendingEvents = [&] {
        if (rig.Log("3 cmdGo").empty())
            return;
        ++pollsSinceGo;
        // First a line the target never runs (the first poll may come before it has run
        // anything at all): it must run on after the change.
        ws.EditorLine = pollsSinceGo == 1 ? 19 : 18; // 0x12, then the endless goto at 0x11
        if (pollsSinceGo == 1 || pollsSinceGo == 5) {
            debugger.ToggleBreakpoint(debug::ToggleSender::Editor);
            EXPECT_EQ(ui.LastStatus(), "Running...");
        }
    };
    debugger.mRunGoClick();
    EXPECT_GE(pollsSinceGo, 5) << "the first toggle ended the wait";
    EXPECT_EQ(ui.LastStatus(), "User breakpoint at 0011.");
    EXPECT_EQ(ws.Target.ProgramCounter, 0x11);
    EXPECT_EQ(ws.ProgramImage[0x12].Breakpoint, 1);
    EXPECT_EQ(ws.ProgramImage[0x11].Breakpoint, 1);
    EXPECT_EQ(rig.Log("3 cmdGo").size(), 3u) << "halted for each change and resumed";
    EXPECT_FALSE(ws.Busy);
}

TEST_F(RunSim, HaltDuringAnimateFinishesTheStep) {
    Program(CountingLoop());
    HaltAfter(3);
    debugger.mRunAnimateClick();
    EXPECT_EQ(ws.Target.ProgramCounter, 3);
    EXPECT_EQ(rig.Log("4 cmdStep").size(), 3u);
    EXPECT_EQ(ui.LastStatus(), "Halted at 0003.");
    EXPECT_TRUE(rig.Log("5 cmdHalt").empty()) << "Halt only asks the animation to stop";
    EXPECT_FALSE(ws.Animating);
    EXPECT_FALSE(ws.Busy);
    EXPECT_TRUE(ws.Commands[app::Command::FileMenu].Enabled);
}

TEST_F(RunSim, AnimateStopsOnABreakpoint) {
    Program(CountingLoop());
    ToggleLine(3); // address 2
    bool fileMenuDuring = true;
    ui.OnPendingEvents = [&] { fileMenuDuring = ws.Commands[app::Command::FileMenu].Enabled; };
    debugger.mRunAnimateClick();
    EXPECT_EQ(ws.Target.ProgramCounter, 2);
    EXPECT_EQ(ui.LastStatus(), "User breakpoint at 0002.");
    EXPECT_FALSE(fileMenuDuring);
    // Stepping over the breakpoint word: the real word goes in and back out.
    rig.Mark();
    debugger.mRunSingleStepClick();
    EXPECT_EQ(rig.Log(), (Lines{"65 cmdWriteProgram 2 0002 3002", "4 cmdStep 0",
                                "65 cmdWriteProgram 2 0002 0000"}));
    EXPECT_EQ(ui.LastStatus(), "Halted at 0003.");
}

TEST_F(RunSim, SourceStepRunsTheLineButNotA150WordOne) {
    std::vector<std::uint16_t> words(150, Nop);
    words.push_back(Goto(150));
    rig.WriteProgram(words);
    for (int a = 0; a < 150; ++a)
        ws.ProgramImage[a].SourceLine = 5;
    ws.ProgramImage[150].SourceLine = 6;
    rig.BringUp();
    ASSERT_EQ(ws.Target.ExecLine, 5);
    debugger.mRunSingleStepClick();
    EXPECT_EQ(rig.Log("4 cmdStep").size(), 1u);
    EXPECT_EQ(ws.Target.ProgramCounter, 1);
    EXPECT_EQ(ui.LastStatus(), "Halted at 0001.");

    // Lines of four words: one source step runs the whole line.
    for (int a = 0; a < 150; ++a)
        ws.ProgramImage[a].SourceLine = 5 + a / 4;
    ws.Target.ExecLine = 5;
    rig.Mark();
    debugger.mRunSingleStepClick();
    EXPECT_EQ(rig.Log("4 cmdStep").size(), 3u);
    EXPECT_EQ(ws.Target.ProgramCounter, 4);
    EXPECT_EQ(ws.Target.ExecLine, 6);

    // With the code window steering, one instruction.
    ui.Showing.insert(View::Code);
    ws.DebugFocus = app::DebugFocusView::CodeWindow;
    rig.Mark();
    debugger.mRunSingleStepClick();
    EXPECT_EQ(rig.Log("4 cmdStep").size(), 1u);
    EXPECT_EQ(ws.Target.ProgramCounter, 5);
}

TEST_F(RunSim, StepOverRunsACallToATemporaryBreakpoint) {
    std::vector<std::uint16_t> words(0x22, Nop);
    words[0] = Call(0x20);
    words[1] = Goto(1);
    words[0x20] = Movlw(7);
    words[0x21] = Return;
    Program(words);
    debugger.mRunStepOverClick();
    const Lines log = rig.Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 3),
              (Lines{"37 cmdSetBreakpoint 1 0001", "65 cmdWriteProgram 2 0001 0000", "3 cmdGo 0"}));
    EXPECT_EQ(Lines(log.end() - 2, log.end()),
              (Lines{"38 cmdClearBreakpoint 1 0001", "65 cmdWriteProgram 2 0001 2801"}));
    EXPECT_EQ(rig.Log("36 cmdSetPC"), (Lines{"36 cmdSetPC 1 0001"}));
    EXPECT_EQ(ui.LastStatus(), "Halted at 0001.");
    EXPECT_EQ(ws.Target.ProgramCounter, 1);
    EXPECT_EQ(ws.Target.ExecLine, 2);
    EXPECT_FALSE(ws.SteppingOver);
    EXPECT_FALSE(ws.Busy);
    EXPECT_EQ(ws.ProgramImage[1].Breakpoint, 0);

    // A line without a call is a plain step.
    rig.Mark();
    ws.EditorLine = 33; // 0x20
    debugger.mRunSetPCClick();
    rig.Mark();
    debugger.mRunStepOverClick();
    EXPECT_EQ(rig.Log(), (Lines{"4 cmdStep 0"}));
    EXPECT_EQ(ws.Target.ProgramCounter, 0x21);
}

TEST_F(RunSim, StepOverKeepsAUserBreakpointOnItsTarget) {
    std::vector<std::uint16_t> words(0x22, Nop);
    words[0] = Call(0x20);
    words[1] = Goto(1);
    words[0x21] = Return;
    Program(words);
    ToggleLine(2); // address 1, where the temporary breakpoint goes too
    debugger.mRunStepOverClick();
    EXPECT_EQ(ui.LastStatus(), "Halted at 0001.");
    EXPECT_TRUE(rig.Log("38 cmdClearBreakpoint").empty());
    EXPECT_EQ(ws.ProgramImage[1].Breakpoint, 1);
}

TEST_F(RunSim, StepOverFromTheLastAddressPlantsItsBreakpointAtZero) {
    std::vector<std::uint16_t> words(0x22, Nop);
    words[0x21] = Return;
    Program(words, {{0x3FF, Call(0x21)}});
    ws.ProgramImage[0x3FF].SourceLine = 99;
    ws.EditorLine = 99;
    debugger.mRunSetPCClick();
    ASSERT_EQ(ws.Target.ProgramCounter, 0x3FF);
    rig.Mark();
    HaltOnceRunning(std::chrono::seconds(5)); // should the return not wrap to 0
    debugger.mRunStepOverClick();
    const Lines log = rig.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "37 cmdSetBreakpoint 1 0000");
    EXPECT_EQ(ui.LastStatus(), "Halted at 0000.");
    EXPECT_EQ(log.back(), "65 cmdWriteProgram 2 0000 0000"); // the image word at 0 is a NOP
}

TEST_F(RunSim, HaltDuringStepOver) {
    std::vector<std::uint16_t> words(0x22, Nop);
    words[0] = Call(0x20);
    words[0x20] = Goto(0x20); // never returns
    Program(words);
    HaltOnceRunning();
    debugger.mRunStepOverClick();
    EXPECT_EQ(ui.LastStatus(), "Halted at 0020.");
    EXPECT_EQ(rig.Log("5 cmdHalt").size(), 1u);
    EXPECT_EQ(rig.Log("36 cmdSetPC"), (Lines{"36 cmdSetPC 1 0020"}));
    EXPECT_EQ(rig.Log("38 cmdClearBreakpoint"), (Lines{"38 cmdClearBreakpoint 1 0001"}));
}

TEST_F(RunSim, SetPCInvalidAboveTopAndValid) {
    Program(CountingLoop());
    ws.EditorLine = 60; // no code
    debugger.mRunSetPCClick();
    EXPECT_EQ(ui.LastStatus(), "Invalid address!");
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);

    ui.Showing.insert(View::Code);
    ws.DebugFocus = app::DebugFocusView::CodeWindow;
    ws.SelectedCodeAddress = 0x400;
    rig.Mark();
    debugger.mRunSetPCClick();
    EXPECT_TRUE(ui.Statuses.empty());
    EXPECT_TRUE(rig.Log().empty());

    ws.SelectedCodeAddress = 0x0C;
    debugger.mRunSetPCClick();
    EXPECT_EQ(rig.Log(), (Lines{"36 cmdSetPC 1 000C"}));
    EXPECT_EQ(ui.LastStatus(), "Halted at 000C.");
    EXPECT_EQ(ws.Target.ExecLine, 13);
}

TEST_F(RunSim, ShowExecutionPointFocusesTheSteeringView) {
    Program(CountingLoop());
    ui.Showing.insert(View::Code);
    ws.DebugFocus = app::DebugFocusView::CodeWindow;
    ui.Repaints.clear();
    debugger.mRunShowExecutionPointClick();
    EXPECT_EQ(ui.Repaints, (std::vector<View>{View::Code, View::Editor}));
    EXPECT_EQ(ui.Focuses.back(), View::Code);
    ws.DebugFocus = app::DebugFocusView::Editor;
    debugger.mRunShowExecutionPointClick();
    EXPECT_EQ(ui.Focuses.back(), View::Editor);
}

TEST_F(RunSim, RegistersAfterAStopComeFromTheTarget) {
    // movlw 0x2A; movwf 0x20; goto $
    Program({Movlw(0x2A), 0x00A0, Goto(2)});
    ToggleLine(3);
    ui.Showing.insert(View::FileRegisters);
    debugger.mRunGoClick();
    EXPECT_EQ(ui.LastStatus(), "User breakpoint at 0002.");
    EXPECT_EQ(ws.Target.FileRegisters[0x20], 0x2A);
    EXPECT_EQ(ws.Target.FileRegisters[app::WRegisterIndex], 0x2A);
    EXPECT_TRUE(ws.ValuesStale.FileRegisters);
}

// The emulator goes away under a running target (its process ends, as when an adapter is
// pulled out): the wait notices the hang-up and reports it once as the communication error
// it is, the emulator counts as lost, and Reset Tarnwick on a new one gives the run
// commands back to the program loaded without its source.
TEST_F(RunSim, AHangUpWhileRunningIsACommunicationErrorAndResetRecovers) {
    Program(CountingLoop());
    constexpr int GiveUp = 100000;
    int polls = 0;
    ui.OnPendingEvents = [&] {
        if (++polls == 3)
            rig.sim.Stop();
        if (polls == GiveUp)
            ws.StopRequested = true; // only when the hang-up went unnoticed
    };
    debugger.mRunGoClick();
    EXPECT_LT(polls, GiveUp) << "the wait went on after the line hung up";
    ASSERT_EQ(ui.CommErrors.size(), 1u);
    EXPECT_EQ(ui.CommErrors[0].Command, emulator::cmdGo);
    EXPECT_EQ(ui.CommErrors[0].Ack, 2);
    EXPECT_NE(ui.CommErrors[0].CommErr & link::CommErrorIo, 0);
    EXPECT_FALSE(ws.EmulatorFound);
    EXPECT_FALSE(ws.Busy);
    EXPECT_EQ(ui.LastStatus(), "Communication Error!");
    EXPECT_FALSE(ws.Commands[app::Command::RunGo].Enabled);
    EXPECT_FALSE(ws.Commands[app::Command::RunHalt].Enabled);
    EXPECT_TRUE(ws.Commands[app::Command::FileResetTarnwick].Enabled);

    SimProcess again(SimRig::SimArgs("XX", "F84", {}));
    ASSERT_TRUE(again.Ready()) << again.Error();
    rig.parts.link->OverridePortPath(1, again.TtyPath());
    rig.parts.emulator->ResetEmulator();
    EXPECT_TRUE(ws.EmulatorFound);
    EXPECT_EQ(ui.LastStatus(), "Ready.");
    EXPECT_TRUE(ws.NeedsBringUp);
    EXPECT_TRUE(ws.Commands[app::Command::RunGo].Enabled);
    EXPECT_EQ(ui.CommErrors.size(), 1u);
}

// The halt wait blocks on the line together with the window events (the window port's wait
// is given the line's descriptor) instead of waking every few milliseconds to look. The
// target runs until Halt is pressed in the third wait, so the waits happen however fast or
// slow the machine is.
TEST_F(RunSim, TheHaltWaitBlocksOnTheLine) {
    Program({Goto(0)});
    std::vector<int> descriptors;
    ui.Wait = [&](int descriptor, std::chrono::milliseconds limit) {
        descriptors.push_back(descriptor);
        pollfd line{descriptor, POLLIN, 0};
        (void)poll(&line, descriptor >= 0 ? 1 : 0,
                   static_cast<int>(std::min(limit, std::chrono::milliseconds(50)).count()));
        ui.ProcessPendingEvents();
        return true;
    };
    HaltAfter(3);
    debugger.mRunGoClick();
    EXPECT_EQ(ui.LastStatus(), "Halted at 0000.");
    ASSERT_EQ(descriptors.size(), 3u);
    for (int descriptor : descriptors)
        EXPECT_GE(descriptor, 0);
    for (link::Duration d : rig.parts.clock.Sleeps)
        EXPECT_NE(d, debug::Debugger::HaltPollInterval) << "slept between looks";
}

} // namespace
} // namespace orb::testing

namespace orb::testing {
namespace {

TEST(ExternalBreakSim, HalvardReportsTheAddressWhereItStopped) {
    SimRig rig("HALVARD", "F84", {"--ext-break-at", "1000"});
    app::Workspace& ws = *rig.parts.ws;
    ASSERT_TRUE(ws.TraceAvailable);
    ws.Config.ExtBreak = true;
    rig.WriteProgram({Movlw(1), Movlw(2), Goto(0)});
    rig.BringUp();
    rig.parts.debugger->mRunGoClick();
    const std::string& status = rig.parts.ui.LastStatus();
    ASSERT_EQ(status.rfind("External break at 000", 0), 0u) << status;
    const auto reported = static_cast<std::int32_t>(std::stoul(status.substr(18, 4), nullptr, 16));
    EXPECT_EQ(ws.Target.ProgramCounter, reported);
    EXPECT_EQ(rig.Log("45 cmdBreakControl"),
              (Lines{"45 cmdBreakControl 1 0050", "45 cmdBreakControl 1 0052",
                     "45 cmdBreakControl 1 0050", "45 cmdBreakControl 1 0050",
                     "45 cmdBreakControl 1 0050"}));
    EXPECT_EQ(rig.Log("68 cmdShiftClock").size(), 9u);
    EXPECT_EQ(rig.Log("36 cmdSetPC").size(), 2u);
}

} // namespace
} // namespace orb::testing
