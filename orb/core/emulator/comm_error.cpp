#include "orb/core/emulator/comm_error.h"

#include <utility>

#include "orb/core/app/command_groups.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/ui_port.h"

namespace orb::emulator {

namespace {

// The line's receive errors by name, as "overrun, framing"; empty when there are none.
std::string ReceiveErrorNames(std::uint16_t commErr) {
    constexpr std::pair<std::uint16_t, const char*> names[] = {
        {link::CommErrorRxOver, "receive queue full"},
        {link::CommErrorOverrun, "overrun"},
        {link::CommErrorParity, "parity"},
        {link::CommErrorFrame, "framing"},
        {link::CommErrorBreak, "break"},
    };
    std::string text;
    for (const auto& [flag, name] : names)
        if ((commErr & flag) != 0)
            text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

} // namespace

std::string FailureWords(const FailedTransaction& failure, std::uint16_t commErr,
                         std::string_view lineEnd) {
    if (!lineEnd.empty())
        return "Line gone: " + std::string(lineEnd);
    if ((commErr & link::CommErrorIo) != 0)
        return "Line gone: the serial line failed or hung up.";
    std::string words;
    if (failure.Stage == FailureStage::NotWritten)
        words = "Request not written: the line did not take the command.";
    else if (failure.Received == 0)
        words = "No reply: nothing came back from the emulator.";
    else
        words = "Short reply: " + std::to_string(failure.Received) + " of the " +
                std::to_string(failure.Expected + 1) + " bytes expected came back.";
    if (const std::string errors = ReceiveErrorNames(commErr); !errors.empty())
        words += " Line errors: " + errors + ".";
    return words;
}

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
    if (failure.Command == cmdIdentify)
        return; // detection reports the emulator as not found
    // A line that is gone cannot be reopened in silence, and "RESET or SLEEP" would blame
    // the target: the dialog says what happened, whatever the command.
    const bool lineGone = link_.LineHungUp() || (link_.LastCommError() & link::CommErrorIo) != 0;
    if (!lineGone && failure.Command == cmdSetOscillator) {
        ui.SetBusyCursor(false);
        ws.Busy = false;
        ReopenPort();
        ws.NeedsBringUp = true;
        return;
    }
    if (!lineGone && (failure.Command == cmdStep || failure.Command == cmdHalt)) {
        Refuse(ui, TextResetOrSleep);
        ui.SetBusyCursor(false);
        ws.Busy = false;
        ReopenPort();
        ws.NeedsBringUp = true;
        return;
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
    if (lineGone)
        fields.LineEnd = link_.LineEndReason();
    fields.Failure = FailureWords(failure, link_.LastCommError(), fields.LineEnd);
    // The window behind the dialog shows the error too, not the state before it ("Running...").
    ui.SetStatus(TextCommError, StatusColour::Error);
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
