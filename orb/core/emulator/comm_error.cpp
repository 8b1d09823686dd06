#include "orb/core/emulator/comm_error.h"

#include "orb/core/app/command_groups.h"
#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/transact.h"

namespace orb::emulator {
namespace {

// Closes and reopens the port. The emulator keeps the speed it was switched to, so a line
// that ran at 38400 baud is switched back to it.
void ReopenPort(link::Link& link) {
    const bool fast = link.LineFast();
    link.ClosePort();
    if (link.OpenPort(link.Ws().Config.ComPort) && fast)
        (void)link.SetSpeed38400();
}

void MarkEmulatorLost(link::Link& link) {
    app::Workspace& ws = link.Ws();
    ws.EmulatorFound = false;
    app::EnterRunningState(ws);
    app::EnableProjectCommands(ws);
    ws.Commands[app::Command::ButtonBuild].Enabled = true;
    // Nothing runs any more, so Halt is off in the menu as well as on the button.
    ws.Commands[app::Command::ButtonHalt].Enabled = false;
    ws.Commands[app::Command::RunHalt].Enabled = false;
    ws.Commands[app::Command::FileResetTarnwick].Enabled = true;
    link.Ui().CommandsChanged();
}

} // namespace

void HandleCommError(link::Link& link, const FailedTransaction& failure) {
    app::Workspace& ws = link.Ws();
    UiPort& ui = link.Ui();
    switch (failure.Command) {
    case cmdIdentify:
        return; // detection reports the emulator as not found
    case cmdSetOscillator:
        ui.SetBusyCursor(false);
        ws.Busy = false;
        ReopenPort(link);
        ws.NeedsBringUp = true;
        return;
    case cmdStep:
    case cmdHalt:
        Refuse(ui, TextResetOrSleep);
        ui.SetBusyCursor(false);
        ws.Busy = false;
        ReopenPort(link);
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
    fields.CommErr = link.LastCommError();
    ui.ShowCommError(fields);
    ui.Beep(BeepKind::Warning);
    MarkEmulatorLost(link);
    ws.Busy = false;
    ui.SetStatus(TextCommError, StatusColour::Error);
    ws.NeedsBringUp = true;
    ws.Animating = false;
    ui.SetBusyCursor(false);
}

void ReportLineLost(link::Link& link, std::uint8_t command, int expected, int received) {
    FailedTransaction failure;
    failure.Command = command;
    failure.Expected = expected;
    failure.Received = received;
    failure.Stage = FailureStage::ShortReply;
    HandleCommError(link, failure);
}

void ResetEmulator(link::Link& link) {
    app::Workspace& ws = link.Ws();
    UiPort& ui = link.Ui();
    ui.SetStatus(TextResetting, StatusColour::Normal);
    (void)IdentifyEmulator(link);
    if (ws.EmulatorFound)
        ui.SetStatus(TextReady, StatusColour::Normal);
    if (app::ProgramLoaded(ws, ui) && !ws.NeedsBuild) {
        ws.NeedsBringUp = true;
        app::EnableRunCommands(ws, ui);
    }
}

} // namespace orb::emulator
