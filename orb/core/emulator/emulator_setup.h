// The rules of the Tarnwick setup dialog: model buttons (PRODID changes in memory at once,
// and Cancel takes it back), port and speed choices, OK writing COM and BAUD and searching
// again when needed. Also each COM port's device path and whether it looks usable (found
// without opening it), so the user sees what COM1 means on this machine and why a search
// failed. The dialog window only mirrors it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orb/core/link/link.h"

namespace orb {
class UiPort;
}

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::emulator {

// Shown under the ports: how to reach a device that is not /dev/ttyS0 to /dev/ttyS3.
inline constexpr std::string_view TextComDevHint =
    "COMDEV1-COMDEV4 in ORB.INI choose other device paths (e.g. /dev/ttyUSB0, "
    "/dev/serial/by-id/...).";
inline constexpr std::string_view TextSimulatedPort = "simulated emulator";

struct PortChoice {
    int ComPort = 1;
    std::string Path;
    std::string State; // "ready", "open", "simulated emulator", or why it cannot be opened
    bool Usable = false;
    bool Simulated = false; // served by the simulated emulator (as the dialog now chooses)
};

class Emulator;

class EmulatorSetup {
public:
    EmulatorSetup(link::Link& link, Emulator& emulator, app::Workspace& ws, UiPort& ui,
                  app::SettingsStore& store);

    // Opening the dialog: selections from COM, BAUD and PRODID, which are remembered.
    void Open();

    std::uint8_t ProductId() const;
    int PortIndex() const { return portIndex_; } // 0..3 = COM1..COM4
    int BaudIndex() const { return baudIndex_; } // 0 = 19.2K, 1 = 38.4K
    bool BaudVisible() const;                    // only for the Halvard

    // A model button: PRODID takes the model's id at once (the dialog follows it).
    void ChooseModel(std::uint8_t productId);
    void ChoosePort(int index);
    void ChooseBaud(int index);
    // Makes a port (0..3) simulated or real; written to ORB.INI by OK.
    void ChooseSimulated(int index, bool simulated);

    // The four ports as this machine sees them (with the simulated or real choice the
    // dialog has made), found without opening any of them, and why the last search failed
    // (empty when it found the emulator or none ran).
    std::array<PortChoice, link::LastComPort> Ports() const;
    std::string LastFailure() const;

    // OK: writes BAUD, COM and the ports made simulated or real and, when something
    // changed or no emulator is found yet, looks for the emulator. Returns whether a search
    // ran.
    bool Accept();
    // Cancel or Esc: nothing is written, and the model is the one the dialog opened with.
    void Cancel();

private:
    link::Link& link_;
    Emulator& emulator_;
    app::Workspace& ws_;
    UiPort& ui_;
    app::SettingsStore& store_;
    int portIndex_ = 0;
    int baudIndex_ = 0;
    std::uint8_t rememberedCom_ = 1;
    std::uint8_t rememberedBaud_ = 0;
    std::uint8_t rememberedProduct_ = 0;
    // Each port's simulated or real choice since the dialog opened (none: as it is).
    std::array<std::optional<bool>, link::LastComPort> simulatedChoice_{};

    bool SimulatedNow(int comPort) const;
};

} // namespace orb::emulator
