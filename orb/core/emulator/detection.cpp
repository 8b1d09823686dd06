#include "orb/core/app/command_groups.h"
#include "orb/core/app/settings_report.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/ui_port.h"

namespace orb::emulator {
namespace {

constexpr int IdentifyExpected = 13;
constexpr int PodsExpected = 11;
constexpr int StatusExpected = 11;
constexpr std::uint16_t BreakControlDetect = 0x50;
constexpr std::uint8_t FamilyPodNone = 3;
constexpr std::uint8_t MemberPodNone = 15;

} // namespace

Emulator::Emulator(link::Link& link, app::Workspace& ws, UiPort& ui, app::SettingsStore& store)
    : link_(link), ws_(ws), ui_(ui), store_(store) {}

void Emulator::NoteSearchOutcome(std::string status, std::string detail) {
    searchStatus_ = std::move(status);
    searchDetail_ = std::move(detail);
}

void Emulator::SetResetTarnwick(bool enabled) {
    ws_.Commands[app::Command::FileResetTarnwick].Enabled = enabled;
    ui_.CommandsChanged();
}

// detail: what happened on the line, for the setup dialog.
bool Emulator::NotFound(std::string detail) {
    UiPort& ui = ui_;
    NoteSearchOutcome(std::string(TextNotFound), std::move(detail));
    Refuse(ui, TextNotFound);
    SetResetTarnwick(false);
    link_.ClosePort();
    ui.SetBusyCursor(false);
    ws_.EmulatorFound = false;
    return false;
}

// The POD checks of a Halvard in their order; each one that applies is reported, so the
// last message stays in the status line. Returns the model text.
std::string Emulator::CheckHalvardPods() {
    app::Workspace& ws = ws_;
    const std::uint8_t family = ws.FamilyPod;
    const std::uint8_t member = ws.MemberPod;
    bool failed = false;
    auto fail = [&](std::string_view message) {
        ws.EmulatorFound = false;
        Refuse(ui_, message);
        NoteSearchOutcome(std::string(message), std::string(message));
        failed = true;
    };
    if (family == FamilyPodNone)
        fail(TextFamilyPodMissing);
    if (family != FamilyPodNone && member == MemberPodNone)
        fail(TextMemberPodMissing);
    if (family == 0 && member != 0)
        fail(TextMemberPodWrong);
    if (family == 2 && member == 0)
        fail(TextMemberPodWrong);
    if (failed)
        return "Tarnwick Halvard/NONE";
    if (family == 0 && member == 0) {
        ws.CoreFamily = app::CoreFamilyKind::Baseline12;
        ui_.SetStatus(TextReady, StatusColour::Normal);
        return "Tarnwick Halvard/5X";
    }
    if (family == 2 && member >= 1 && member <= 14) {
        ws.CoreFamily = app::CoreFamilyKind::MidRange14;
        ui_.SetStatus(TextReady, StatusColour::Normal);
        return "Tarnwick Halvard/XX";
    }
    return {}; // family POD 1: no personality known, nothing changes
}

void Emulator::ReadHalvardState() {
    app::Workspace& ws = ws_;
    (void)Transact(cmdReadPods, 0, 0, 0, PodsExpected);
    const std::uint8_t pods = ws.ReplyBuffer[7];
    ws.FamilyPod = pods & 0x03;
    ws.MemberPod = (pods & 0x3C) >> 2;
    ws.TraceAvailable = (pods & 0x40) == 0;
    (void)Transact(cmdBreakControl, 1, BreakControlDetect, 0, 0);
    (void)Transact(cmdReadStatus, 0, 0, 0, StatusExpected);
    ws.TraceSuppressed = (ws.ReplyBuffer[7] & 0x80) != 0;
}

std::string EmulatorTitle(std::string_view modelText, int comPort) {
    std::string title = std::string(app::ApplicationTitle) + " - " + std::string(modelText);
    if (comPort >= link::FirstComPort && comPort <= link::LastComPort)
        title += " on COM" + std::to_string(comPort);
    return title;
}

std::string_view Emulator::NoEmulatorStatus() const {
    if (!searchStatus_.empty())
        return searchStatus_;
    return ws_.Config.ProductId == app::ProductNone ? TextNoModel : TextNotFound;
}

bool Emulator::LookForEmulator() {
    app::Workspace& ws = ws_;
    ws.Busy = true;
    ui_.SetStatus(TextLooking, StatusColour::Normal);
    if (ws.Config.ProductId == app::ProductNone) {
        Refuse(ui_, TextNoModel);
        NoteSearchOutcome(std::string(TextNoModel), "no emulator model chosen");
        ws.Busy = false;
        return false;
    }
    SetResetTarnwick(true);
    const bool found = IdentifyEmulator();
    ws.Busy = false;
    return found;
}

bool Emulator::IdentifyEmulator() {
    app::Workspace& ws = ws_;
    UiPort& ui = ui_;
    const std::uint8_t productId = ws.Config.ProductId;
    const bool halvard = productId == app::ProductHalvard;

    ui.SetBusyCursor(true);
    link_.ClosePort();
    ui.SetCaption(app::ApplicationTitle);
    if (!link_.OpenPort(ws.Config.ComPort))
        return NotFound(link_.LastOpenStatus().Reason);
    link_.SettleMs(halvard ? 450 : 750);
    if (!Transact(cmdIdentify, 0, 0, 0, IdentifyExpected))
        return NotFound(std::string(TextNoAnswer));
    ws.FirmwareMajor = ws.ReplyBuffer[10];
    ws.FirmwareMinor = ws.ReplyBuffer[9];
    ws.FirmwareVersion = {static_cast<char>('0' + ws.FirmwareMajor), '.',
                          static_cast<char>('0' + ws.FirmwareMinor)};
    ws.EmulatorFound = true;
    NoteSearchOutcome({}, {});

    if (halvard && ws.Config.BaudIndex == 1) {
        (void)Transact(cmdSetBaud, 1, ws.FirmwareMinor == 0 ? 12 : 2, 0, 0);
        link_.SettleMs(50);
        // A line that cannot follow the emulator to 38400 baud cannot reach it at all.
        if (!link_.SetSpeed38400())
            return NotFound("the line could not be switched to 38400 baud");
        (void)Transact(cmdIdentify, 0, 0, 0, IdentifyExpected);
    }

    const app::Result saved = persistProductId_
                                  ? store_.WriteText("PRODID", std::to_string(productId))
                                  : app::Result::Success();
    SetResetTarnwick(true);
    ws.TraceAvailable = false;
    ws.TraceSuppressed = false;
    if (halvard)
        ReadHalvardState();

    std::string model;
    if (productId == app::Product5X) {
        model = "Tarnwick 5X";
        ws.CoreFamily = app::CoreFamilyKind::Baseline12;
        ui.SetStatus(TextReady, StatusColour::Normal);
    } else if (productId == app::ProductXX) {
        model = "Tarnwick XX";
        ws.CoreFamily = app::CoreFamilyKind::MidRange14;
        ui.SetStatus(TextReady, StatusColour::Normal);
    } else if (halvard) {
        model = CheckHalvardPods();
    }
    ui.SetCaption(EmulatorTitle(model, ws.Config.ComPort));
    ws.Busy = false;
    ws.Commands[app::Command::ViewTrace].Visible = ws.TraceAvailable;
    ui.CommandsChanged();
    ui.SetBusyCursor(false);
    if (ws.EmulatorFound && app::ProgramLoaded(ws, ui))
        app::EnableRunCommands(ws, ui);
    // Last, so that the status texts of identification do not hide it.
    app::ReportSettingsWrite(ui, saved);
    return true;
}

} // namespace orb::emulator
