// The simulated emulator's process: tarnwick-sim started on a pseudo-terminal with an
// argument vector, waited for until its link appears, watched (and reaped) as it runs, and
// ended when ORB exits. `orb --simulator MODEL` points the configured COM port at it for
// that run (ORB.INI's device paths stay as they are).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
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
// The simulator's --model name of a model id ("5X", "XX", "HALVARD"); empty for another.
std::string_view ModelForProductId(std::uint8_t productId);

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
    // The first half of Start: the process is started and not waited for, so that it comes
    // up while ORB does other work. Its standard error goes to a file of its own, whose
    // last line explains an early end; its standard output is ORB's.
    app::Result Launch(const std::string& program, std::string_view model,
                       const std::vector<std::string>& extraArgs);
    // The second half: waits (up to wait) until the launched simulator's link appears.
    app::Result WaitForLink(link::Clock& clock, link::Duration wait = std::chrono::seconds(10));

    // The pseudo-terminal's link path while running.
    const std::string& LinkPath() const { return linkPath_; }
    // The model and the arguments after --link of the last launch.
    const std::string& Model() const { return model_; }
    const std::vector<std::string>& Arguments() const { return args_; }
    // The process id while launched (-1 before and after).
    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits up to timeout for a launched simulator to end; true when it has.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // How a simulator that has ended by itself ended, as "killed by signal 9" or "exit
    // status 1"; empty while it runs and when none was launched.
    std::string EndText();
    // Ends the simulator (terminate, then kill after a grace period) and removes its link.
    void Stop();

private:
    // What the thread that waits for the process learns: the process is reaped there, so
    // it never stays a zombie, whenever it ends.
    struct Reaper;

    pid_t pid_ = -1;
    std::string dir_;
    std::string linkPath_;
    std::string model_;
    std::vector<std::string> args_;
    std::string programName_;
    std::shared_ptr<Reaper> reaper_;
    std::thread waiter_;

    // The last line the simulator wrote to its standard error (its reason for ending
    // early), or empty.
    std::string LastErrorLine() const;
};

// The arguments that make the simulator power up as ORB's device: --device with the given
// name (empty: the DEVICE setting) when DEVICE.TBL in the program directory lists it for a
// core the model emulates (5X 12-bit, XX 14-bit, Halvard either) and extraArgs name no
// device or family POD of their own. Empty otherwise (the simulator's own default).
std::vector<std::string> SimulatorDeviceArgs(const app::Workspace& ws, std::string_view model,
                                             std::string_view device,
                                             const std::vector<std::string>& extraArgs);

} // namespace orb::emulator
