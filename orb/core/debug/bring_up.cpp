// Bringing the emulator up for the current program, and the target reset.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "orb/core/app/command_groups.h"
#include "orb/core/app/device_table.h"
#include "orb/core/debug/bring_up_plan.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/loaders/program_image.h"

namespace orb::debug {

namespace {
constexpr const char* TextBondoutOscillator = "Bondout not responding! Check oscllator.";
constexpr const char* TextResetLineHeld = "Reset line held or Osc not running!";
constexpr std::string_view TextErrorLoadingHex = "Error loading HEX file!";

// A bring-up step that failed; what() is the status text. Raised and caught here only:
// ReadyEmulator reports it and returns false.
class BringUpError : public std::runtime_error {
public:
    explicit BringUpError(std::string_view message) : std::runtime_error(std::string(message)) {}
};

void Require(bool ok, std::string_view message) {
    if (!ok)
        throw BringUpError(message);
}

void Require(const app::Result& done) {
    Require(done.Ok, done.Message);
}
} // namespace

Debugger::Debugger(app::Workspace& ws, UiPort& ui, app::SettingsStore& store, link::Clock& clock,
                   link::Link& link, emulator::Emulator& emulator, DebuggerHooks hooks)
    : ws_(ws), ui_(ui), store_(store), clock_(clock), link_(link), emulator_(emulator),
      hooks_(std::move(hooks)), random_(std::random_device{}()) {}

bool Debugger::Send(std::uint8_t command, int paramCount, std::uint16_t param1,
                    std::uint16_t param2, int expected) {
    if (!ws_.EmulatorFound)
        return false;
    return emulator_.Transact(command, paramCount, param1, param2, expected);
}

std::uint16_t Debugger::ReplyWord(int index) const {
    return static_cast<std::uint16_t>(ws_.ReplyBuffer[index] | (ws_.ReplyBuffer[index + 1] << 8));
}

bool Debugger::Is5X() const {
    return ws_.Config.ProductId == app::Product5X;
}
bool Debugger::IsXX() const {
    return ws_.Config.ProductId == app::ProductXX;
}
bool Debugger::IsHalvard() const {
    return ws_.Config.ProductId == app::ProductHalvard;
}

bool Debugger::ReadyEmulator() {
    if (ws_.Busy || ws_.Animating || !ws_.EmulatorFound)
        return false;
    if (ws_.NeedsBuild) {
        if (!hooks_.Build || !hooks_.Build())
            return false;
        ws_.NeedsBuild = false;
        ws_.NeedsBringUp = true;
    }
    if (!ws_.NeedsBringUp)
        return true;

    ui_.SetBusyCursor(true);
    try {
        BringUp();
    } catch (const BringUpError& error) {
        Refuse(ui_, error.what());
        ui_.SetBusyCursor(false);
        return false;
    }
    RefreshTargetState();
    ui_.SetBusyCursor(false);
    if (!ws_.EmulatorFound)
        return false; // the read-back lost the emulator and has reported it
    ws_.NeedsBringUp = false;
    StatusAfterRefresh("Ready.");
    ws_.EditorCaption =
        "Debugging " + std::filesystem::path(ws_.SourceFileName).filename().string();
    ui_.Repaint(View::Editor);
    ws_.Busy = false;
    return true;
}

void Debugger::BringUp() {
    ui_.SetStatus("Loading HEX file...", StatusColour::Normal);
    const std::string deviceBefore = ws_.Config.DeviceName;
    if (const app::Result loaded = loaders::LoadHexFile(ws_, store_, ui_); !loaded)
        throw BringUpError(std::string(TextErrorLoadingHex) + " " + loaded.Message);
    if (ws_.Config.DeviceName != deviceBefore) {
        if (hooks_.DeviceChanged) {
            Require(hooks_.DeviceChanged());
        } else {
            const app::DeviceLoadResult lookup = app::LoadDeviceInfo(ws_, ui_);
            Require(lookup.Ok(), lookup.Message);
        }
    }
    const std::string cannotEmulate = CannotEmulateText(ws_);
    Require(cannotEmulate.empty(), cannotEmulate);
    // A simulated emulator emulates the device it was started for; after the device
    // changed, the search starts the one this program needs.
    if (link_.LineOutdated()) {
        const bool busy = ws_.Busy;
        const bool found = emulator_.LookForEmulator();
        ws_.Busy = busy;
        Require(found, emulator::TextNotFound);
    }

    ui_.SetStatus("Setting oscillator type...", StatusColour::Normal);
    if (!IsHalvard())
        Require(Send(emulator::cmdSetOscillator, 1, ws_.Config.Osc), TextBondoutOscillator);

    ui_.SetStatus("Setting device type...", StatusColour::Normal);
    SetDeviceType();

    ui_.SetStatus("Clearing emulation memory...", StatusColour::Normal);
    Require(Send(emulator::cmdClearMemory), "CM Error!");

    DownloadProgram();

    ui_.SetStatus("Setting breakpoints...", StatusColour::Normal);
    SetBreakpoints();

    ui_.SetStatus("Resetting...", StatusColour::Normal);
    link_.SettleSeconds(IsHalvard() ? 1 : 3);
    Require(ResetTarget(), "Device reset error!");

    ws_.ResetRequested = false;
    ws_.Changed = {}; // the program is new: its first stop marks nothing
    ReopenViews();
}

void Debugger::SetDeviceType() {
    if (ws_.Device.WatchdogOption == 0)
        ws_.Config.Wdt = false;
    const bool wdt = ws_.Config.Wdt;
    if (IsHalvard()) {
        if (ws_.CoreFamily == app::CoreFamilyKind::MidRange14) {
            Require(Send(emulator::cmdReadRegister, 1, 0x101, 0, DataReply),
                    "Bondout not responding! Check reset line.");
            std::uint8_t option = ws_.ReplyBuffer[7];
            option = wdt ? (option | 0x20) : (option & ~0x20);
            Send(emulator::cmdWriteRegister, 2, 0x101, option);
        }
        Send(emulator::cmdSetDevice, 1, HalvardDeviceCode(ws_.Device, ws_.CoreFamily, wdt));
        return;
    }
    if (Is5X()) {
        Require(Send(emulator::cmdWriteControl, 1, 0x60), TextResetLineHeld);
        const auto code = FiveXDeviceCode(ws_.Config.DeviceName);
        Require(code.has_value(), "The 5X cannot emulate the PIC16C" + ws_.Config.DeviceName + "!");
        Require(Send(emulator::cmdSetDevice, 1, *code), TextBondoutOscillator);
        Send(wdt ? emulator::cmdWatchdogOn : emulator::cmdWatchdogOff);
        return;
    }
    Require(Send(emulator::cmdWriteControl, 1, 0xFF), TextResetLineHeld);
    const auto code = XxDeviceCode(ws_.Device.ProgramTop);
    Require(code.has_value(), "The XX cannot emulate a program memory of this size!");
    Require(Send(emulator::cmdSetDevice, 1, *code), TextBondoutOscillator);
    Send(emulator::cmdWriteRegister, 2, 0x181, wdt ? 0x20 : 0x00);
}

void Debugger::DownloadProgram() {
    const std::uint16_t top = ws_.Device.ProgramTop;
    const DownloadPlan plan = PlanDownload(ws_.ProgramImage, top, ws_.CoreFamily);
    if (plan.SendResetVectorAlone)
        Send(emulator::cmdWriteProgram, 2, top, ws_.ProgramImage[top].Instruction);

    ui_.SetStatus("Downloading code...", StatusColour::Normal);
    // One frame carries at most 4096 words; only a larger program memory needs more than one.
    for (int start = 0; start < plan.Count; start += emulator::MaxDownloadWords) {
        const int count = std::min(emulator::MaxDownloadWords, plan.Count - start);
        Require(ws_.EmulatorFound &&
                    emulator_.DownloadBlock(static_cast<std::uint16_t>(start), count),
                "Error downloading code!");
    }
    if (!IsHalvard())
        link_.SettleSeconds(1);
}

void Debugger::ReopenViews() {
    const auto& flags = ws_.WindowReopenFlags;
    const std::pair<bool, View> views[] = {
        {flags.Watch, View::Watch},
        {flags.SpecialRegisters, View::SpecialRegisters},
        {flags.FileRegisters, View::FileRegisters},
        {flags.Code, View::Code},
        {flags.Trace && ws_.TraceAvailable, View::Trace},
        {flags.Eeprom && !IsHalvard(), View::Eeprom},
    };
    for (const auto& [open, view] : views)
        if (open)
            ui_.Show(view);
}

bool Debugger::ResetTarget() {
    if (IsHalvard()) {
        if (!Send(emulator::cmdReset) || !Send(emulator::cmdRestartTrace))
            return false;
    } else {
        if (!Send(emulator::cmdHalt))
            return false;
        link_.SettleSeconds(1);
    }
    if (!Send(emulator::cmdReset))
        return false;

    auto randomByte = [this]() -> std::uint8_t {
        return hooks_.RandomByte ? hooks_.RandomByte()
                                 : static_cast<std::uint8_t>(random_() & 0xFF);
    };
    for (const app::SpecialRegister& reg : ws_.Device.Registers) {
        if (reg.Name.empty())
            break;
        if (!ResettableRegister(reg.Address, ws_.CoreFamily))
            continue;
        const std::uint16_t value =
            reg.ResetValue == app::UndefinedResetValue ? randomByte() : reg.ResetValue;
        if (!Send(emulator::cmdWriteRegister, 2, reg.Address, value))
            return false;
    }
    if (ws_.Config.Reset == 0) {
        for (std::uint16_t address : RandomFillAddresses(ws_.Device, ws_.CoreFamily))
            if (!Send(emulator::cmdWriteRegister, 2, address, randomByte()))
                return false;
    }
    SetProgramCounter(ws_.CoreFamily == app::CoreFamilyKind::Baseline12 ? ws_.Device.ProgramTop
                                                                        : 0);
    if (!IsHalvard())
        Send(emulator::cmdSetPC, 1, static_cast<std::uint16_t>(ws_.Target.ProgramCounter));
    return true;
}

bool Debugger::LoadFileOnly() {
    if (!loaders::LoadFileOnlyDebugInfo(ws_, ui_))
        return false;
    const bool found = ws_.EmulatorFound;
    const bool ready = ReadyEmulator();
    app::EnableRunCommands(ws_, ui_);
    ui_.Show(View::Code);
    // A failed bring-up has said why; reading a target that does not hold the program
    // would only replace that message. Without an emulator the bring-up refuses without a
    // word, so the reason the search gave is shown again in place of the load's progress.
    if (ready)
        RefreshTargetState();
    else if (!found)
        ui_.SetStatus(emulator_.NoEmulatorStatus(), StatusColour::Error);
    return true;
}

} // namespace orb::debug
