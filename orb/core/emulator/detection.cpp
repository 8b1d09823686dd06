#include "orb/core/emulator/detection.h"

#include "orb/core/app/command_groups.h"
#include "orb/core/app/settings_report.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/emulator/transact.h"

namespace orb::emulator {
namespace {

constexpr int IdentifyExpected = 13;
constexpr int PodsExpected = 11;
constexpr int StatusExpected = 11;
constexpr std::uint16_t BreakControlDetect = 0x50;
constexpr std::uint8_t FamilyPodNone = 3;
constexpr std::uint8_t MemberPodNone = 15;

void SetResetTarnwick(link::Link& link, bool enabled) {
    link.Ws().Commands[app::Command::FileResetTarnwick].Enabled = enabled;
    link.Ui().CommandsChanged();
}

// detail: what happened on the line, for the setup dialog.
bool NotFound(link::Link& link, std::string detail) {
    UiPort& ui = link.Ui();
    link.NoteSearchOutcome(std::string(TextNotFound), std::move(detail));
    Refuse(ui, TextNotFound);
    SetResetTarnwick(link, false);
    link.ClosePort();
    ui.SetBusyCursor(false);
    link.Ws().EmulatorFound = false;
    return false;
}

// The POD checks of a Halvard in their order; each one that applies is reported, so the
// last message stays in the status line. Returns the model text.
std::string CheckHalvardPods(link::Link& link) {
    app::Workspace& ws = link.Ws();
    const std::uint8_t family = ws.FamilyPod;
    const std::uint8_t member = ws.MemberPod;
    bool failed = false;
    auto fail = [&](std::string_view message) {
        ws.EmulatorFound = false;
        Refuse(link.Ui(), message);
        link.NoteSearchOutcome(std::string(message), std::string(message));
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
        ws.CoreFamily = 0;
        link.Ui().SetStatus(TextReady, StatusColour::Normal);
        return "Tarnwick Halvard/5X";
    }
    if (family == 2 && member >= 1 && member <= 14) {
        ws.CoreFamily = 2;
        link.Ui().SetStatus(TextReady, StatusColour::Normal);
        return "Tarnwick Halvard/XX";
    }
    return {}; // family POD 1: no personality known, nothing changes
}

void ReadHalvardState(link::Link& link) {
    app::Workspace& ws = link.Ws();
    (void)Transact(link, cmdReadPods, 0, 0, 0, PodsExpected);
    const std::uint8_t pods = ws.ReplyBuffer[7];
    ws.FamilyPod = pods & 0x03;
    ws.MemberPod = (pods & 0x3C) >> 2;
    ws.TraceAvailable = (pods & 0x40) == 0;
    (void)Transact(link, cmdBreakControl, 1, BreakControlDetect, 0, 0);
    (void)Transact(link, cmdReadStatus, 0, 0, 0, StatusExpected);
    ws.TraceSuppressed = (ws.ReplyBuffer[7] & 0x80) != 0;
}

} // namespace

std::string EmulatorTitle(std::string_view modelText, int comPort) {
    std::string title = std::string(app::ApplicationTitle) + " - " + std::string(modelText);
    if (comPort >= link::FirstComPort && comPort <= link::LastComPort)
        title += " on COM" + std::to_string(comPort);
    return title;
}

std::string_view NoEmulatorStatus(link::Link& link) {
    if (!link.LastSearchStatus().empty())
        return link.LastSearchStatus();
    return link.Ws().Config.ProductId == app::ProductNone ? TextNoModel : TextNotFound;
}

bool LookForEmulator(link::Link& link) {
    app::Workspace& ws = link.Ws();
    ws.Busy = true;
    link.Ui().SetStatus(TextLooking, StatusColour::Normal);
    if (ws.Config.ProductId == app::ProductNone) {
        Refuse(link.Ui(), TextNoModel);
        link.NoteSearchOutcome(std::string(TextNoModel), "no emulator model chosen");
        ws.Busy = false;
        return false;
    }
    SetResetTarnwick(link, true);
    const bool found = IdentifyEmulator(link);
    ws.Busy = false;
    return found;
}

bool IdentifyEmulator(link::Link& link) {
    app::Workspace& ws = link.Ws();
    UiPort& ui = link.Ui();
    const std::uint8_t productId = ws.Config.ProductId;
    const bool halvard = productId == app::ProductHalvard;

    ui.SetBusyCursor(true);
    link.ClosePort();
    ui.SetCaption(app::ApplicationTitle);
    if (!link.OpenPort(ws.Config.ComPort))
        return NotFound(link, link.LastOpenStatus().Reason);
    link.SettleMs(halvard ? 450 : 750);
    if (!Transact(link, cmdIdentify, 0, 0, 0, IdentifyExpected))
        return NotFound(link, std::string(TextNoAnswer));
    ws.FirmwareMajor = ws.ReplyBuffer[10];
    ws.FirmwareMinor = ws.ReplyBuffer[9];
    ws.FirmwareVersion = {static_cast<char>('0' + ws.FirmwareMajor), '.',
                          static_cast<char>('0' + ws.FirmwareMinor)};
    ws.EmulatorFound = true;
    link.NoteSearchOutcome({}, {});

    if (halvard && ws.Config.BaudIndex == 1) {
        (void)Transact(link, cmdSetBaud, 1, ws.FirmwareMinor == 0 ? 12 : 2, 0, 0);
        link.SettleMs(50);
        // A line that cannot follow the emulator to 38400 baud cannot reach it at all.
        if (!link.SetSpeed38400())
            return NotFound(link, "the line could not be switched to 38400 baud");
        (void)Transact(link, cmdIdentify, 0, 0, 0, IdentifyExpected);
    }

    const app::Result saved = link.PersistProductId()
                                  ? link.Store().WriteText("PRODID", std::to_string(productId))
                                  : app::Result::Success();
    SetResetTarnwick(link, true);
    ws.TraceAvailable = false;
    ws.TraceSuppressed = false;
    if (halvard)
        ReadHalvardState(link);

    std::string model;
    if (productId == app::Product5X) {
        model = "Tarnwick 5X";
        ws.CoreFamily = 0;
        ui.SetStatus(TextReady, StatusColour::Normal);
    } else if (productId == app::ProductXX) {
        model = "Tarnwick XX";
        ws.CoreFamily = 2;
        ui.SetStatus(TextReady, StatusColour::Normal);
    } else if (halvard) {
        model = CheckHalvardPods(link);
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
