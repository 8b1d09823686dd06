#include "orb/core/emulator/emulator_setup.h"

#include <algorithm>

#include "orb/core/app/settings_report.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulated_port.h"

namespace orb::emulator {

EmulatorSetup::EmulatorSetup(link::Link& link, Emulator& emulator, app::Workspace& ws, UiPort& ui,
                             app::SettingsStore& store)
    : link_(link), emulator_(emulator), ws_(ws), ui_(ui), store_(store) {}

void EmulatorSetup::Open() {
    const app::Settings& config = ws_.Config;
    baudIndex_ = std::clamp<int>(config.BaudIndex, 0, 1);
    portIndex_ = std::clamp<int>(config.ComPort - 1, 0, link::LastComPort - 1);
    rememberedCom_ = config.ComPort;
    rememberedBaud_ = config.BaudIndex;
    rememberedProduct_ = config.ProductId;
    simulatedChoice_ = {};
}

std::uint8_t EmulatorSetup::ProductId() const {
    return ws_.Config.ProductId;
}

bool EmulatorSetup::BaudVisible() const {
    return ProductId() == app::ProductHalvard;
}

void EmulatorSetup::ChooseModel(std::uint8_t productId) {
    ws_.Config.ProductId = productId;
}

void EmulatorSetup::ChoosePort(int index) {
    portIndex_ = std::clamp(index, 0, link::LastComPort - 1);
}

void EmulatorSetup::ChooseBaud(int index) {
    baudIndex_ = std::clamp(index, 0, 1);
}

void EmulatorSetup::ChooseSimulated(int index, bool simulated) {
    simulatedChoice_[std::clamp(index, 0, link::LastComPort - 1)] = simulated;
}

bool EmulatorSetup::SimulatedNow(int comPort) const {
    return IsSimulatedPortPath(link_.PortPath(comPort));
}

std::array<PortChoice, link::LastComPort> EmulatorSetup::Ports() const {
    std::array<PortChoice, link::LastComPort> ports;
    for (int n = link::FirstComPort; n <= link::LastComPort; ++n) {
        PortChoice& choice = ports[n - 1];
        choice.ComPort = n;
        const bool now = SimulatedNow(n);
        choice.Simulated = simulatedChoice_[n - 1].value_or(now);
        if (choice.Simulated == now)
            choice.Path = link_.PortPath(n);
        else
            choice.Path =
                choice.Simulated ? std::string(SimulatedPortPath) : RealPortPath(store_, n);
        if (choice.Simulated) {
            choice.State = std::string(TextSimulatedPort);
            choice.Usable = true;
            continue;
        }
        if (link_.OpenComPort() == n) {
            // Our own lock would make a probe report it as busy.
            choice.State = "open";
            choice.Usable = true;
            continue;
        }
        const link::PortStatus status = link::ProbePortPath(choice.Path);
        choice.Usable = status.Ok();
        choice.State = status.Ok() ? "ready" : status.Reason;
    }
    return ports;
}

std::string EmulatorSetup::LastFailure() const {
    const std::string& detail = emulator_.LastSearchDetail();
    if (detail.empty())
        return {};
    return "Last search: COM" + std::to_string(ws_.Config.ComPort) + " (" +
           link_.PortPath(ws_.Config.ComPort) + "): " + detail;
}

void EmulatorSetup::Cancel() {
    ws_.Config.ProductId = rememberedProduct_;
}

bool EmulatorSetup::Accept() {
    app::Workspace& ws = ws_;
    ws.Config.BaudIndex = static_cast<std::uint8_t>(baudIndex_);
    app::Result saved = store_.WriteText("BAUD", std::to_string(baudIndex_));
    ws.Config.ComPort = static_cast<std::uint8_t>(portIndex_ + 1);
    saved = app::FirstFailure(saved, store_.WriteText("COM", std::to_string(portIndex_ + 1)));
    bool portChanged = false;
    for (int n = link::FirstComPort; n <= link::LastComPort; ++n) {
        const std::optional<bool> choice = simulatedChoice_[n - 1];
        if (!choice || *choice == SimulatedNow(n))
            continue;
        saved = app::FirstFailure(saved, SetPortSimulated(store_, n, *choice));
        portChanged = portChanged || n == ws.Config.ComPort;
    }
    simulatedChoice_ = {};
    const bool changed = ws.Config.BaudIndex != rememberedBaud_ ||
                         ws.Config.ComPort != rememberedCom_ ||
                         ws.Config.ProductId != rememberedProduct_ || portChanged;
    if (!changed && ws.EmulatorFound) {
        app::ReportSettingsWrite(ui_, saved);
        return false;
    }
    (void)emulator_.LookForEmulator();
    // After the search, whose own status would hide it.
    app::ReportSettingsWrite(ui_, saved);
    return true;
}

} // namespace orb::emulator
