// The simulated emulator offered to a user without an answering emulator (Emulator's
// OfferSimulatedEmulator and FindEmulator).
#include "orb/core/app/settings_report.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulated_port.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/ui_port.h"

namespace orb::emulator {

namespace {

// 0 once the user has declined the simulated emulator.
constexpr std::string_view KeyOffer = "SIMOFFER";

// No device stands behind the path (nothing there, or not a serial device): making its port
// simulated takes nothing from the user.
bool NoDeviceAt(const std::string& path) {
    const link::PortProblem problem = link::ProbePortPath(path).Problem;
    return problem == link::PortProblem::Missing || problem == link::PortProblem::NotSerial;
}

// The model the offer names: the one chosen, else the one that emulates ORB's device (the XX
// when no device is chosen either).
std::uint8_t OfferedModel(const app::Workspace& ws) {
    if (ws.Config.ProductId != app::ProductNone)
        return ws.Config.ProductId;
    return ws.Device.ProgramTop != 0 && ws.Device.Family == app::CoreFamilyKind::Baseline12
               ? app::Product5X
               : app::ProductXX;
}

std::string ModelText(std::uint8_t productId) {
    switch (productId) {
    case app::Product5X:
        return "Tarnwick 5X";
    case app::ProductHalvard:
        return "Tarnwick Halvard";
    default:
        return "Tarnwick XX";
    }
}

} // namespace

bool Emulator::SimulatorOfferDue() const {
    if (offered_ || ws_.EmulatorFound || !persistProductId_)
        return false;
    // A user who has declined it is not asked again (Tarnwick Setup still offers it).
    if (store_.ReadInt(KeyOffer) == 0)
        return false;
    if (firstRun_)
        return true;
    const int searched = ws_.Config.ProductId == app::ProductNone ? 0 : ws_.Config.ComPort;
    for (int n = link::FirstComPort; n <= link::LastComPort; ++n) {
        const std::string path = link_.PortPath(n);
        if (n != searched && !IsSimulatedPortPath(path) && link::ProbePortPath(path).Ok())
            return false; // a device there may be the emulator on another port
    }
    return true;
}

int Emulator::PortForSimulator() const {
    for (int n = link::FirstComPort; n <= link::LastComPort; ++n)
        if (IsSimulatedPortPath(link_.PortPath(n)))
            return n;
    for (int n = link::FirstComPort; n <= link::LastComPort; ++n)
        if (NoDeviceAt(link_.PortPath(n)))
            return n;
    return link::FirstComPort;
}

bool Emulator::OfferSimulatedEmulator() {
    if (!SimulatorOfferDue())
        return false;
    offered_ = true;
    const std::uint8_t model = OfferedModel(ws_);
    const int port = PortForSimulator();
    const std::string com = "COM" + std::to_string(port);
    std::string question;
    if (ws_.Config.ProductId == app::ProductNone) {
        question = "No Tarnwick emulator is chosen yet.";
    } else {
        const int searched = ws_.Config.ComPort;
        question = "No Tarnwick emulator answers on COM" + std::to_string(searched) + " (" +
                   link_.PortPath(searched) +
                   (searchDetail_.empty() ? std::string() : ": " + searchDetail_) + ").";
    }
    question += "\n\nUse the simulated emulator instead, a " + ModelText(model) + " on " + com +
                "? ORB.INI keeps the choice; File.Tarnwick Setup changes it.";
    ui_.Beep(BeepKind::Question);
    if (ui_.MessageBox(question, "Tarnwick", MessageIcon::Confirmation, MessageButtons::YesNo) !=
        MessageAnswer::Yes) {
        app::ReportSettingsWrite(ui_, store_.WriteText(KeyOffer, "0"));
        return false;
    }

    app::Result saved = app::Result::Success();
    if (!IsSimulatedPortPath(link_.PortPath(port)))
        saved = SetPortSimulated(store_, port, true);
    ws_.Config.ComPort = static_cast<std::uint8_t>(port);
    saved = app::FirstFailure(saved, store_.WriteText("COM", std::to_string(port)));
    ws_.Config.ProductId = model;
    const bool found = LookForEmulator();
    // After the search, whose own status would hide it.
    app::ReportSettingsWrite(ui_, saved);
    return found;
}

bool Emulator::FindEmulator() {
    return LookForEmulator() || OfferSimulatedEmulator();
}

} // namespace orb::emulator
