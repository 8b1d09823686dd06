// `orb --simulator MODEL`: starts the simulated emulator (tarnwick-sim) on a pseudo-terminal
// with an argument vector, waits until its link appears, points the configured COM port at
// it for this run (ORB.INI's device paths stay as they are) and ends it when ORB exits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/result.h"
#include "orb/core/link/clock.h"

namespace orb::app {
struct Workspace;
}

namespace orb::emulator {

inline constexpr std::string_view SimulatorProgram = "tarnwick-sim";

// The model id for "5X", "XX" or "HALVARD" (any case); 0 for anything else.
std::uint8_t ProductIdForModel(std::string_view model);

// tarnwick-sim next to ORB (or in the build tree's sim/ folder), else on $PATH; $TARNWICK_SIM
// overrides. Empty when none is found.
std::string FindSimulator();

class SimulatorProcess {
public:
    SimulatorProcess() = default;
    ~SimulatorProcess() { Stop(); }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts program with --model, --link and then extraArgs as they are, and waits (up to
    // wait) for the link to appear. The simulator ends with ORB even if ORB is killed.
    app::Result Start(const std::string& program, std::string_view model,
                      const std::vector<std::string>& extraArgs, link::Clock& clock,
                      link::Duration wait = std::chrono::seconds(10));
    // The pseudo-terminal's link path while running.
    const std::string& LinkPath() const { return linkPath_; }
    bool Running();
    // Ends the simulator (terminate, then kill after a grace period) and removes its link.
    void Stop();

private:
    pid_t pid_ = -1;
    std::string dir_;
    std::string linkPath_;
};

// The arguments that make the simulator power up as ORB's device: --device with the given
// name (empty: the DEVICE setting) when DEVICE.TBL in the program directory lists it for a
// core the model emulates (5X 12-bit, XX 14-bit, Halvard either) and extraArgs name no
// device or family POD of their own. Empty otherwise (the simulator's own default).
std::vector<std::string> SimulatorDeviceArgs(const app::Workspace& ws, std::string_view model,
                                             std::string_view device,
                                             const std::vector<std::string>& extraArgs);

} // namespace orb::emulator
