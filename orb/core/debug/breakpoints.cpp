// Breakpoints: the per-line wishes of the user and their installation in the emulator, where
// a breakpoint is both a marked address and the program word replaced by 0.
#include <algorithm>

#include "orb/core/debug/debugger.h"
#include "orb/core/debug/stepping.h"
#include "orb/core/emulator/transact.h"
#include "orb/core/loaders/debug_info.h"

namespace orb::debug {

namespace {
bool IsLine(std::int32_t line) {
    return line >= 1 && line <= static_cast<std::int32_t>(app::MaxSourceLines);
}
} // namespace

bool Debugger::ArmBreakpoint(std::uint16_t address, ArmOrder order) {
    ws_.ProgramImage[address].Breakpoint = 1;
    if (order == ArmOrder::MarkFirst)
        return Send(emulator::cmdSetBreakpoint, 1, address) &&
               Send(emulator::cmdWriteProgram, 2, address, 0);
    return Send(emulator::cmdWriteProgram, 2, address, 0) &&
           Send(emulator::cmdSetBreakpoint, 1, address);
}

bool Debugger::DisarmBreakpoint(std::uint16_t address) {
    ws_.ProgramImage[address].Breakpoint = 0;
    return Send(emulator::cmdWriteProgram, 2, address, ws_.ProgramImage[address].Instruction) &&
           Send(emulator::cmdClearBreakpoint, 1, address);
}

bool Debugger::SetBreakpoints() {
    // Lines beyond the breakpoint table cannot carry a breakpoint.
    const std::int32_t lastLine = std::min<std::int32_t>(ws_.EditorLineCount, app::MaxSourceLines);
    bool waited = false;
    for (std::int32_t line = 1; line <= lastLine; ++line) {
        if (ws_.LineBreakpoints[line] != 1)
            continue;
        const std::int32_t address = loaders::AddressOfLine(ws_, line);
        if (address == -1) {
            ws_.LineBreakpoints[line] = 0;
            continue;
        }
        if (!waited) {
            link_.SettleSeconds(1);
            waited = true;
        }
        if (!ArmBreakpoint(static_cast<std::uint16_t>(address), ArmOrder::MarkFirst))
            return false;
    }
    return true;
}

void Debugger::ToggleBreakpoint(ToggleSender sender) {
    // The trace stream cannot be interrupted by other commands; the target is halted then.
    if (transferring_) {
        ui_.Beep(BeepKind::Information);
        return;
    }
    // Only a Go or Step Over leaves the target running; during Animate it is halted
    // between the steps and must not be restarted. A halt notice already waiting is the
    // stop the wait is about to see, and the toggle's own transactions would discard it:
    // it is taken as that stop, so the target is neither halted nor started again.
    const bool running = waitingForHalt_;
    if (running && link_.ReceiveQueueCount() >= emulator::HaltNoticeLength(ws_.Config.ProductId))
        haltNoticeTaken_ = true;
    const bool halting = running && !haltNoticeTaken_;
    if (halting) {
        Send(emulator::cmdHalt);
        link_.DelayMs(500);
    }
    std::int32_t address = -1;
    if (sender == ToggleSender::CodeWindow) {
        address = ws_.SelectedCodeAddress;
        ws_.EditorLine = loaders::LineOfAddress(ws_, address);
    } else {
        address = loaders::AddressOfLine(ws_, ws_.EditorLine);
    }
    const bool programLoaded = !ws_.NeedsBringUp;
    const bool validAddress =
        address >= 0 && address < static_cast<std::int32_t>(app::ProgramImageSize);
    if (!validAddress && programLoaded) {
        ui_.Beep(BeepKind::Information);
        ui_.SetStatus(TextInvalidLine, StatusColour::Error);
        if (halting)
            Send(emulator::cmdGo);
        return;
    }
    if (IsLine(ws_.EditorLine)) {
        auto& flag = ws_.LineBreakpoints[ws_.EditorLine];
        flag = flag == 1 ? 0 : 1;
    }
    if (programLoaded && validAddress) {
        const auto a = static_cast<std::uint16_t>(address);
        if (ws_.ProgramImage[a].Breakpoint == 1)
            DisarmBreakpoint(a);
        else
            ArmBreakpoint(a, ArmOrder::WordFirst);
    }
    RepaintBreakpointViews();
    if (halting) {
        ui_.SetStatus("Running...", StatusColour::Running);
        Send(emulator::cmdGo);
    } else if (!ws_.Busy) {
        ui_.SetStatus("Ready.", StatusColour::Normal);
    }
}

void Debugger::mEditClearAllBreakPointsClick() {
    // As for a toggle: commands sent into an open trace stream would corrupt it.
    if (transferring_) {
        ui_.Beep(BeepKind::Information);
        return;
    }
    ws_.Busy = true;
    ui_.SetBusyCursor(true);
    ui_.SetStatus("Clearing Breakpoints...", StatusColour::Normal);
    Send(emulator::cmdClearBreakpoints);
    for (std::uint32_t a = 0; a <= ws_.Device.ProgramTop && a < app::ProgramImageSize; ++a) {
        if (ws_.ProgramImage[a].Breakpoint != 1)
            continue;
        ws_.ProgramImage[a].Breakpoint = 0;
        Send(emulator::cmdWriteProgram, 2, static_cast<std::uint16_t>(a),
             ws_.ProgramImage[a].Instruction);
    }
    std::fill(ws_.LineBreakpoints.begin() + 1, ws_.LineBreakpoints.end(), 0);
    RepaintBreakpointViews();
    ws_.Busy = false;
    ui_.SetBusyCursor(false);
    ui_.SetStatus("Ready.", StatusColour::Normal);
}

void Debugger::RemoveListedBreakpoint(const views::BreakpointRow& row) {
    const bool planted = row.Address >= 0 &&
                         row.Address < static_cast<std::int32_t>(app::ProgramImageSize) &&
                         ws_.ProgramImage[static_cast<std::size_t>(row.Address)].Breakpoint == 1;
    if (planted) {
        ws_.SelectedCodeAddress = row.Address;
        if (IsLine(row.Line) && ws_.LineBreakpoints[row.Line] != 1)
            ws_.LineBreakpoints[row.Line] = 1; // the toggle takes the line's flag with it
        ToggleBreakpoint(ToggleSender::CodeWindow);
    } else if (IsLine(row.Line) && ws_.LineBreakpoints[row.Line] == 1) {
        ws_.LineBreakpoints[row.Line] = 0;
        RepaintBreakpointViews();
    }
}

void Debugger::RepaintBreakpointViews() {
    for (View view : {View::Code, View::Breakpoints})
        if (ui_.IsShowing(view))
            ui_.Repaint(view);
    ui_.Repaint(View::Editor);
}

} // namespace orb::debug
