// Run control: Go, Halt, Single Step, Step Over, Animate, Reset, Set PC and Show Execution
// Point, with the stepping around breakpoints and the wait for the emulator's halt notice.
#include "orb/core/app/command_groups.h"
#include "orb/core/app/text.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/debug/program_clock.h"
#include "orb/core/debug/stepping.h"
#include "orb/core/debug/trace_ring.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/loaders/debug_info.h"

namespace orb::debug {

namespace {
constexpr std::uint16_t BreakControlArm = 0x50;
constexpr std::uint16_t BreakControlPulse = 0x52;
constexpr int AnimatePauseMs = 100;
} // namespace

void Debugger::SetProgramCounter(std::int32_t address) {
    ws_.Target.ProgramCounter = address > ws_.Device.ProgramTop ? -1 : address;
    ws_.Target.ExecLine = loaders::LineOfAddress(ws_, ws_.Target.ProgramCounter);
}

void Debugger::StatusHaltedAt(std::int32_t address) {
    ui_.SetStatus(app::AddressMessage("Halted at ", address), StatusColour::Normal);
}

void Debugger::StatusAfterRefresh(std::string_view text) {
    if (traceUnread_)
        ui_.SetStatus(std::string(text) + " " + std::string(TextTraceUnread), StatusColour::Error);
    else
        ui_.SetStatus(text, StatusColour::Normal);
}

app::DebugFocusView Debugger::EffectiveFocus() {
    if (!ui_.IsShowing(View::Code))
        ws_.DebugFocus = app::DebugFocusView::Editor;
    return ws_.DebugFocus;
}

void Debugger::EndFailedRun() {
    ws_.Busy = false;
    ws_.SteppingOver = false;
    // A lost emulator has had its window state set by the error report.
    if (ws_.EmulatorFound)
        app::EnableRunCommands(ws_, ui_);
}

std::optional<std::uint16_t> Debugger::ReadPC() {
    if (!Send(emulator::cmdReadPC, 0, 0, 0, DataReply))
        return std::nullopt;
    return ReplyWord(7);
}

std::optional<std::int32_t> Debugger::StepOnce() {
    if (IsHalvard()) {
        if (!Send(emulator::cmdStep))
            return std::nullopt;
        link_.DelayMs(100);
        if (!Send(emulator::cmdReadPC, 0, 0, 0, DataReply))
            return std::nullopt;
    } else if (!Send(emulator::cmdStep, 0, 0, 0, DataReply)) {
        return std::nullopt;
    }
    return ReplyWord(7);
}

std::optional<std::int32_t> Debugger::StepOffBreakpoint() {
    const std::int32_t pc = ws_.Target.ProgramCounter;
    const auto address = static_cast<std::uint16_t>(pc);
    if (!Send(emulator::cmdWriteProgram, 2, address, ws_.ProgramImage[address].Instruction))
        return std::nullopt;
    const auto next = StepOnce();
    if (!next)
        return std::nullopt;
    Send(emulator::cmdWriteProgram, 2, address, 0);
    return next;
}

void Debugger::WaitForHalt() {
    const int noticeLength = emulator::HaltNoticeLength(ws_.Config.ProductId);
    waitingForHalt_ = true;
    haltNoticeTaken_ = false;
    // A lost emulator never sends its notice, and its Halt command is disabled.
    while (!ws_.StopRequested && ws_.EmulatorFound && !haltNoticeTaken_) {
        const int waiting = link_.ReceiveQueueCount();
        if (waiting >= noticeLength)
            break;
        if (link_.LineHungUp()) {
            // The emulator is gone (its line hung up): no notice will ever come.
            emulator_.ReportLineLost(emulator::cmdGo, noticeLength - 1, waiting);
            break;
        }
        // Block on the line and the window events together. The line stays readable while
        // part of a notice waits unread, so then only the events are waited for, between
        // short looks at the count.
        const bool partial = waiting > 0;
        if (!ui_.WaitForEvents(partial ? -1 : link_.LineDescriptor(),
                               partial ? HaltPollInterval : HaltWaitLimit))
            clock_.SleepFor(HaltPollInterval);
    }
    waitingForHalt_ = false;
}

void Debugger::PulseExternalBreak() {
    if (!IsHalvard() || !ws_.EmulatorFound)
        return;
    Send(emulator::cmdBreakControl, 1, BreakControlArm);
    Send(emulator::cmdBreakControl, 1, BreakControlPulse);
    if (ws_.Config.ExtBreak)
        Send(emulator::cmdBreakControl, 1, BreakControlArm);
}

bool Debugger::ProgramClock() {
    const std::vector<ClockShift> shifts = ClockShifts(OscillatorValue(ws_.Oscillator.OscCodes));
    if (!Send(emulator::cmdReadControl, 0, 0, 0, DataReply))
        return false;
    std::uint8_t control = ws_.ReplyBuffer[7];
    control = ws_.Oscillator.OscFlag == 1 ? (control | 0x40) : (control & ~0x40);
    if (!Send(emulator::cmdWriteControl, 1, control))
        return false;
    for (const ClockShift& shift : shifts)
        if (!Send(emulator::cmdShiftClock, 2, shift.Data, shift.BitCount))
            return false;
    return true;
}

void Debugger::mRunGoClick() {
    if (ReadyEmulator())
        GoAndReport(std::nullopt);
}

void Debugger::mRunToCursorClick(ToggleSender sender) {
    if (!ReadyEmulator())
        return;
    const std::int32_t address = sender == ToggleSender::CodeWindow
                                     ? ws_.SelectedCodeAddress
                                     : loaders::AddressOfLine(ws_, ws_.EditorLine);
    if (address < 0 || address > ws_.Device.ProgramTop ||
        address >= static_cast<std::int32_t>(app::ProgramImageSize)) {
        ui_.Beep(BeepKind::Information);
        ui_.SetStatus(TextInvalidLine, StatusColour::Error);
        return;
    }
    const auto cursor = static_cast<std::uint16_t>(address);
    // The stop point is marked like a breakpoint, so that a run starting on it steps off it
    // first, and taken out again at the stop unless the user had a breakpoint there.
    const bool userBreakpoint = ws_.ProgramImage[cursor].Breakpoint == 1;
    if (!userBreakpoint && !ArmBreakpoint(cursor, ArmOrder::WordFirst)) {
        ws_.ProgramImage[cursor].Breakpoint = 0;
        return;
    }
    // The views show the user's breakpoints only, not this stop point.
    if (!userBreakpoint)
        ws_.CursorStopAddress = cursor;
    GoAndReport(cursor);
    if (userBreakpoint)
        return;
    ws_.CursorStopAddress = -1;
    if (ws_.EmulatorFound)
        DisarmBreakpoint(cursor);
    ws_.ProgramImage[cursor].Breakpoint = 0;
    RepaintBreakpointViews();
}

void Debugger::mRunToCursorClick() {
    mRunToCursorClick(EffectiveFocus() == app::DebugFocusView::CodeWindow ? ToggleSender::CodeWindow
                                                                          : ToggleSender::Editor);
}

void Debugger::mRunResetStopwatchClick() {
    ResetStopwatch(ws_);
    ui_.Repaint(View::Editor);
}

void Debugger::GoAndReport(std::optional<std::uint16_t> cursor) {
    ws_.Busy = true;
    ws_.DiscountBreakCycle = true;
    app::EnterRunningState(ws_, ui_);
    ws_.StopRequested = false;

    std::int32_t stop = 0;
    bool external = false;
    bool runs = true;
    if (BreakpointAt(ws_.ProgramImage, ws_.Target.ProgramCounter)) {
        const auto next = StepOffBreakpoint();
        if (!next) {
            EndFailedRun();
            return;
        }
        stop = *next;
        runs = !BreakpointAt(ws_.ProgramImage, stop);
    }
    if (runs) {
        ws_.Target.ProgramCounter = -1;
        ws_.Target.ExecLine = -1;
        RepaintBreakpointViews();
        // A target whose clock could not be set is not started; the failure was reported.
        if (IsHalvard() && !ProgramClock()) {
            EndFailedRun();
            return;
        }
        ui_.SetStatus("Running...", StatusColour::Running);
        PulseExternalBreak();
        Send(emulator::cmdGo);
        WaitForHalt();
        if (ws_.StopRequested || !ws_.EmulatorFound)
            return;
        // A read that failed has been reported and lost the emulator: the run ends there.
        std::optional<std::uint16_t> pc = ReadPC();
        if (!pc)
            return;
        if (ws_.TraceAvailable && !BreakpointAt(ws_.ProgramImage, *pc - 1)) {
            Send(emulator::cmdBreakControl, 1, BreakControlArm);
            Send(emulator::cmdBreakControl, 1, BreakControlArm);
            Send(emulator::cmdReadStatus, 0, 0, 0, DataReply);
            external = (ws_.ReplyBuffer[7] & 0x04) != 0;
            if (pc = ReadPC(); !pc)
                return;
        }
        stop = *pc;
        // On a breakpoint the emulator reports the address after it.
        if (!external)
            stop -= 1;
        Send(emulator::cmdSetPC, 1, static_cast<std::uint16_t>(stop));
        Send(emulator::cmdSetPC, 1, static_cast<std::uint16_t>(stop));
    }
    if (!ws_.EmulatorFound)
        return;
    SetProgramCounter(stop);
    ui_.Beep(BeepKind::Information);
    const bool atCursor =
        !external && cursor && stop == *cursor && ws_.ProgramImage[*cursor].Breakpoint == 1;
    const std::string message = app::AddressMessage(external   ? "External break at "
                                                    : atCursor ? "Cursor reached at "
                                                               : "User breakpoint at ",
                                                    stop);
    RefreshTargetState();
    StatusAfterRefresh(message);
    app::EnableRunCommands(ws_, ui_);
    ws_.Busy = false;
}

void Debugger::mRunHaltClick() {
    if (app::CancelBuild(ws_))
        return;
    if (ws_.Animating || ws_.SteppingOver) {
        ws_.StopRequested = true;
        return;
    }
    // The target is already halted while its trace is read.
    if (transferring_)
        return;
    const bool halted = Send(emulator::cmdHalt);
    link_.DelayMs(100);
    const bool read = halted && Send(emulator::cmdReadPC, 0, 0, 0, DataReply);
    ws_.Busy = false;
    if (!read) {
        // The failure has been reported; the target's state is unknown.
        ws_.Target.ProgramCounter = -1;
        ws_.Target.ExecLine = -1;
        EndFailedRun();
        ws_.StopRequested = true;
        return;
    }
    const std::uint16_t pc = ReplyWord(7);
    StatusHaltedAt(pc);
    SetProgramCounter(pc);
    RefreshTargetState();
    app::EnableRunCommands(ws_, ui_);
    ws_.StopRequested = true;
}

bool Debugger::SingleStep() {
    ui_.SetStatus("Stepping...", StatusColour::Normal);
    const app::DebugFocusView focus = EffectiveFocus();
    const std::uint16_t top = ws_.Device.ProgramTop;
    const std::int32_t blockStart = ws_.Target.ProgramCounter;
    const std::int32_t blockEnd =
        LineBlockEnd(ws_.ProgramImage, blockStart, ws_.Target.ExecLine, top);
    int count = StepCount(ws_.ProgramImage, blockStart, ws_.Target.ExecLine, focus, top);
    while (count > 0) {
        const auto next = BreakpointAt(ws_.ProgramImage, ws_.Target.ProgramCounter)
                              ? StepOffBreakpoint()
                              : StepOnce();
        if (!next)
            return false;
        if (*next <= top)
            ws_.Target.ProgramCounter = *next;
        --count;
        if (*next < blockStart || *next >= blockEnd)
            break;
    }
    ws_.Target.ExecLine = loaders::LineOfAddress(ws_, ws_.Target.ProgramCounter);
    return true;
}

void Debugger::StepAndReport() {
    ws_.Busy = true;
    if (!SingleStep()) {
        ws_.Busy = false;
        return;
    }
    RefreshTargetState();
    StatusAfterRefresh(app::AddressMessage("Halted at ", ws_.Target.ProgramCounter));
    ws_.Busy = false;
}

void Debugger::mRunSingleStepClick() {
    if (ReadyEmulator())
        StepAndReport();
}

void Debugger::mRunStepOverClick() {
    if (!ReadyEmulator())
        return;
    const std::uint16_t top = ws_.Device.ProgramTop;
    const std::int32_t pc = ws_.Target.ProgramCounter;
    const std::int32_t line = ws_.Target.ExecLine;
    if (!StepOverNeedsRun(ws_.ProgramImage, pc, line, top, ws_.CoreFamily)) {
        StepAndReport();
        return;
    }
    app::EnterRunningState(ws_, ui_);
    ws_.Busy = true;
    const std::uint16_t target = StepOverTarget(ws_.ProgramImage, pc, line, EffectiveFocus(), top);
    ws_.StepOverBreakAddress = target;
    Send(emulator::cmdSetBreakpoint, 1, target);
    Send(emulator::cmdWriteProgram, 2, target, 0);
    ws_.StopRequested = false;
    ws_.SteppingOver = true;
    ws_.DiscountBreakCycle = true;

    if (BreakpointAt(ws_.ProgramImage, pc) && !StepOffBreakpoint()) {
        EndFailedRun();
        return;
    }
    Send(emulator::cmdGo);
    ui_.SetStatus("Stepping over...", StatusColour::Normal);
    WaitForHalt();
    ws_.Busy = false;
    ws_.SteppingOver = false;
    if (!ws_.EmulatorFound)
        return;
    const bool userHalted = ws_.StopRequested;
    if (userHalted) {
        Send(emulator::cmdHalt);
        link_.DelayMs(100);
    }
    const std::optional<std::uint16_t> halted = ReadPC();
    if (!halted)
        return; // the read failed and lost the emulator; the report says so
    std::int32_t stop = *halted;
    if (!userHalted)
        stop -= 1;
    Send(emulator::cmdSetPC, 1, static_cast<std::uint16_t>(stop));
    StatusHaltedAt(stop);
    SetProgramCounter(stop);
    RefreshTargetState();
    if (ws_.ProgramImage[target].Breakpoint != 1) {
        Send(emulator::cmdClearBreakpoint, 1, target);
        Send(emulator::cmdWriteProgram, 2, target, ws_.ProgramImage[target].Instruction);
    }
    app::EnableRunCommands(ws_, ui_);
}

void Debugger::mRunAnimateClick() {
    if (!ReadyEmulator())
        return;
    app::EnterRunningState(ws_, ui_);
    ws_.Commands[app::Command::FileMenu].Enabled = false;
    ui_.CommandsChanged();
    ws_.StopRequested = false;
    ws_.Busy = true;
    ws_.Animating = true;
    // A communication error ends the animation by clearing Animating.
    while (!ws_.StopRequested && ws_.Animating) {
        if (!SingleStep()) {
            app::EnableRunCommands(ws_, ui_);
            ws_.Animating = false;
            ws_.Busy = false;
            return;
        }
        link_.DelayMs(AnimatePauseMs);
        RefreshTargetState();
        link_.DelayMs(AnimatePauseMs);
        StatusAfterRefresh(app::AddressMessage("Halted at ", ws_.Target.ProgramCounter));
        if (BreakpointAt(ws_.ProgramImage, ws_.Target.ProgramCounter))
            ws_.StopRequested = true;
        ui_.ProcessPendingEvents();
    }
    if (BreakpointAt(ws_.ProgramImage, ws_.Target.ProgramCounter)) {
        ui_.Beep(BeepKind::Information);
        StatusAfterRefresh(app::AddressMessage("User breakpoint at ", ws_.Target.ProgramCounter));
    }
    app::EnableRunCommands(ws_, ui_);
    ws_.Animating = false;
    ws_.Busy = false;
}

void Debugger::mRunResetClick() {
    ws_.ResetRequested = true;
    if (!ReadyEmulator() || !ws_.ResetRequested)
        return;
    ws_.ResetRequested = false;
    ui_.SetStatus("Resetting...", StatusColour::Normal);
    ResetTarget();
    RefreshTargetState();
    StatusAfterRefresh(app::AddressMessage("Halted at ", ws_.Target.ProgramCounter));
}

void Debugger::mRunSetPCClick() {
    if (!ReadyEmulator())
        return;
    const std::int32_t address = EffectiveFocus() == app::DebugFocusView::CodeWindow
                                     ? ws_.SelectedCodeAddress
                                     : loaders::AddressOfLine(ws_, ws_.EditorLine);
    if (address < 0) {
        ui_.Beep(BeepKind::Information);
        ui_.SetStatus("Invalid address!", StatusColour::Error);
        return;
    }
    if (address > ws_.Device.ProgramTop)
        return;
    Send(emulator::cmdSetPC, 1, static_cast<std::uint16_t>(address));
    SetProgramCounter(address);
    RefreshTargetState();
    StatusAfterRefresh(app::AddressMessage("Halted at ", address));
}

void Debugger::mRunShowExecutionPointClick() {
    if (ui_.IsShowing(View::Code))
        ui_.ShowExecutionPoint();
    ui_.Repaint(View::Editor);
    ui_.Focus(ws_.DebugFocus == app::DebugFocusView::Editor ? View::Editor : View::Code);
}

} // namespace orb::debug
