// The simulated port: a COM port whose device path is "sim" (or "sim:" followed by simulator
// options, as in "sim:--family-pod 2 --member-pod 4") is served by the simulated emulator.
// Opening it starts tarnwick-sim on a pseudo-terminal of its own, for the emulator model and
// the device ORB is set to, and opens that terminal as any serial line; every other path is
// opened as the real device it names. Everything above the SerialPort interface sees one
// line either way. The simulator stays up while the port is closed and opened again (as an
// emulator stays powered), is started anew when it has ended or when the model, device or
// options changed, and ends with the port.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/result.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/link/serial_port.h"

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::emulator {

inline constexpr std::string_view SimulatedPortPath = "sim";

// The simulator options of a simulated port's device path, split into words as a shell
// would (blanks separate them, quotes group them, nothing is expanded): none for "sim",
// the words after "sim:" otherwise. Empty (no value) for a path that is not a simulated
// port's, and for one whose options hold an unbalanced quote.
std::optional<std::vector<std::string>> SimulatedPortOptions(std::string_view path);
// Whether path names a simulated port ("sim", or "sim:" and options; any case).
bool IsSimulatedPortPath(std::string_view path);
// The device path that gives a simulated port these options (quoted where needed).
std::string SimulatedPortPathWith(const std::vector<std::string>& options);

// Makes COM n simulated (COMDEVn=sim) or real again in ORB.INI. A device path of the user's
// own is kept under COMREALn while the port is simulated, and comes back when it is made
// real again (else the port's default path). A port that is simulated already keeps its
// simulator options.
app::Result SetPortSimulated(app::SettingsStore& store, int comPort, bool simulated);

// The device path COM n gets when it is made real again: COMREALn, else its default path.
std::string RealPortPath(const app::SettingsStore& store, int comPort);

// How a simulated emulator that has ended is described to the user, from its end text
// ("killed by signal 9"): "The simulated emulator has ended (killed by signal 9)."
std::string SimulatorEndedText(std::string_view endText);

class SimulatedEmulatorPort final : public link::SerialPort {
public:
    // ws: the model (Config.ProductId), the device (Config.DeviceName) and ProgramDir for
    // DEVICE.TBL; line: the port that opens real devices and the simulator's terminal.
    SimulatedEmulatorPort(const app::Workspace& ws, link::Clock& clock,
                          std::unique_ptr<link::SerialPort> line);
    ~SimulatedEmulatorPort() override;

    // Starts the simulator that opening path would need, for the given model and device,
    // without waiting for it, so that it comes up while ORB does other work; a later Open
    // with the same choice finds it ready. Does nothing for another path.
    void Prepare(const std::string& path, std::uint8_t productId, std::string_view device);
    // The simulator of the simulated port (not running while none is in use).
    SimulatorProcess& Simulator() { return simulator_; }

    link::PortStatus Open(const std::string& path) override;
    bool IsOpen() const override { return line_->IsOpen(); }
    void Close() override;
    bool SetSpeed(int baud) override { return line_->SetSpeed(baud); }
    bool Write(const std::uint8_t* data, std::size_t count) override {
        return line_->Write(data, count);
    }
    void DrainOutput() override { line_->DrainOutput(); }
    int Read(std::uint8_t& byte) override { return line_->Read(byte); }
    bool WaitReadable(link::Duration timeout) override { return line_->WaitReadable(timeout); }
    std::uint16_t TakeErrors() override { return line_->TakeErrors(); }
    int QueueCount() override { return line_->QueueCount(); }
    void FlushReceive() override { line_->FlushReceive(); }
    int Descriptor() const override { return line_->Descriptor(); }
    bool HungUp() override { return line_->HungUp(); }
    bool Simulated() const override { return simulated_ && line_->IsOpen(); }
    // The simulator serving the line emulates another device than the workspace's.
    bool PeerOutdated() override;
    std::string EndReason() override;

private:
    // Launches the simulator for the choice unless it already runs with it; a failure is
    // the reason the port cannot be opened.
    link::PortStatus Launch(const std::vector<std::string>& options, std::uint8_t productId,
                            std::string_view device);
    // The simulator's arguments for the model, the device and the port's own options.
    std::vector<std::string> ArgumentsFor(std::string_view model, std::string_view device,
                                          const std::vector<std::string>& options) const;

    const app::Workspace& ws_;
    link::Clock& clock_;
    std::unique_ptr<link::SerialPort> line_;
    SimulatorProcess simulator_;
    bool simulated_ = false;           // the open line is the simulator's
    std::vector<std::string> options_; // the open simulated port's own options
};

} // namespace orb::emulator
