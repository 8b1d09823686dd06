#include "orb/core/app/command_groups.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/ui_port.h"

namespace orb::emulator {

// Closes and reopens the port. The emulator keeps the speed it was switched to, so a line
// that ran at 38400 baud is switched back to it.
void Emulator::ReopenPort() {
    const bool fast = link_.LineFast();
    link_.ClosePort();
    if (link_.OpenPort(ws_.Config.ComPort) && fast)
        (void)link_.SetSpeed38400();
}

void Emulator::MarkEmulatorLost() {
    app::Workspace& ws = ws_;
    ws.EmulatorFound = false;
    app::EnterRunningState(ws);
    app::EnableProjectCommands(ws);
    ws.Commands[app::Command::ButtonBuild].Enabled = true;
    // Nothing runs any more, so Halt is off in the menu as well as on the button.
    ws.Commands[app::Command::ButtonHalt].Enabled = false;
    ws.Commands[app::Command::RunHalt].Enabled = false;
    ws.Commands[app::Command::FileResetTarnwick].Enabled = true;
    ui_.CommandsChanged();
}

void Emulator::HandleCommError(const FailedTransaction& failure) {
    app::Workspace& ws = ws_;
    UiPort& ui = ui_;
    switch (failure.Command) {
    case cmdIdentify:
        return; // detection reports the emulator as not found
    case cmdSetOscillator:
        ui.SetBusyCursor(false);
        ws.Busy = false;
        ReopenPort();
        ws.NeedsBringUp = true;
        return;
    case cmdStep:
    case cmdHalt:
        Refuse(ui, TextResetOrSleep);
        ui.SetBusyCursor(false);
        ws.Busy = false;
        ReopenPort();
        ws.NeedsBringUp = true;
        return;
    default:
        break;
    }
    ui.SetBusyCursor(false);
    CommErrorFields fields;
    fields.Command = failure.Command;
    fields.Param1 = failure.Param1;
    fields.Param2 = failure.Param2;
    fields.Expected = failure.Expected;
    fields.Received = failure.Received;
    fields.Ack = static_cast<int>(failure.Stage);
    fields.CommErr = link_.LastCommError();
    ui.ShowCommError(fields);
    ui.Beep(BeepKind::Warning);
    MarkEmulatorLost();
    ws.Busy = false;
    ui.SetStatus(TextCommError, StatusColour::Error);
    ws.NeedsBringUp = true;
    ws.Animating = false;
    ui.SetBusyCursor(false);
}

void Emulator::ReportLineLost(std::uint8_t command, int expected, int received) {
    FailedTransaction failure;
    failure.Command = command;
    failure.Expected = expected;
    failure.Received = received;
    failure.Stage = FailureStage::ShortReply;
    HandleCommError(failure);
}

void Emulator::ResetEmulator() {
    app::Workspace& ws = ws_;
    UiPort& ui = ui_;
    ui.SetStatus(TextResetting, StatusColour::Normal);
    (void)IdentifyEmulator();
    if (ws.EmulatorFound)
        ui.SetStatus(TextReady, StatusColour::Normal);
    if (app::ProgramLoaded(ws, ui) && !ws.NeedsBuild) {
        ws.NeedsBringUp = true;
        app::EnableRunCommands(ws, ui);
    }
}

} // namespace orb::emulator
