#include "orb/core/emulator/simulator_launcher.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "orb/core/app/device_table.h"
#include "orb/core/app/spawn.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/text.h"
#include "orb/core/app/workspace.h"
#include "orb/core/emulator/emulator.h"

namespace orb::emulator {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ExitText(int status) {
    if (WIFEXITED(status))
        return "ended with exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ended by signal ") + strsignal(WTERMSIG(status));
    return "ended";
}

} // namespace

std::uint8_t ProductIdForModel(std::string_view model) {
    if (app::EqualsNoCase(model, "5X"))
        return app::Product5X;
    if (app::EqualsNoCase(model, "XX"))
        return app::ProductXX;
    if (app::EqualsNoCase(model, "HALVARD"))
        return app::ProductHalvard;
    return app::ProductNone;
}

std::string FindSimulator() {
    const std::string forced = app::EnvText("TARNWICK_SIM");
    if (!forced.empty())
        return app::IsExecutableFile(forced) ? forced : std::string();
    const std::string exeDir = app::ExecutableDir();
    if (!exeDir.empty()) {
        // Installed side by side, or in the build tree (orb/ui/orb next to sim/).
        for (const fs::path& candidate :
             {fs::path(exeDir) / SimulatorProgram,
              fs::path(exeDir) / ".." / ".." / "sim" / SimulatorProgram}) {
            if (app::IsExecutableFile(candidate.string()))
                return fs::weakly_canonical(candidate).string();
        }
    }
    return app::FindTool(SimulatorProgram, {}, app::EnvText("PATH"));
}

app::Result SimulatorProcess::Start(const std::string& program, std::string_view model,
                                    const std::vector<std::string>& extraArgs, link::Clock& clock,
                                    link::Duration wait) {
    Stop();
    if (program.empty())
        return app::Result::Failure(std::string(SimulatorProgram) + " not found");
    std::string base = app::EnvText("XDG_RUNTIME_DIR");
    if (base.empty() || !fs::is_directory(base))
        base = fs::temp_directory_path().string();
    std::string pattern = (fs::path(base) / "orb-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return app::Result::Failure("cannot create a directory in " + base + ": " +
                                    std::strerror(errno));
    dir_ = pattern;
    linkPath_ = (fs::path(dir_) / "ttyORB").string();

    std::vector<std::string> args = {"--model", app::Upper(model), "--link", linkPath_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // The simulator ends with ORB, however ORB ends.
    app::SpawnOptions options;
    options.EndWithParent = true;
    // Not in the starter's process group: a Ctrl+C at the starter's terminal is the
    // starter's to handle (orb-cli halts the target with it), not the simulator's end.
    options.NewProcessGroup = true;
    int error = 0;
    const int pid = app::SpawnProcess(program, args, options, error);
    if (pid < 0) {
        Stop();
        return app::Result::Failure(std::string("cannot start ") + program + ": " +
                                    std::strerror(error));
    }
    pid_ = pid;

    const link::TimePoint deadline = clock.Now() + wait;
    for (;;) {
        std::error_code error;
        if (fs::exists(linkPath_, error))
            return app::Result::Success();
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            Stop();
            return app::Result::Failure(program + " " + ExitText(status));
        }
        if (clock.Now() >= deadline) {
            Stop();
            return app::Result::Failure(program + " did not open its link in time");
        }
        clock.SleepFor(10ms);
    }
}

bool SimulatorProcess::Running() {
    if (pid_ < 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void SimulatorProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended)
                usleep(10'000);
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        dir_.clear();
    }
    linkPath_.clear();
}

void Emulator::UseSimulator(const SimulatorProcess& simulator, std::uint8_t productId) {
    link_.OverridePortPath(ws_.Config.ComPort, simulator.LinkPath());
    ws_.Config.ProductId = productId;
    SetPersistProductId(false);
}

std::vector<std::string> SimulatorDeviceArgs(const app::Workspace& ws, std::string_view model,
                                             std::string_view device,
                                             const std::vector<std::string>& extraArgs) {
    const std::string name = app::Upper(device.empty() ? ws.Config.DeviceName : device);
    if (name.empty())
        return {};
    for (const std::string& arg : extraArgs)
        if (arg == "--device" || arg == "--family-pod")
            return {};
    app::DeviceInfo info;
    app::OscillatorInfo osc;
    const app::DeviceLoadResult lookup = app::LoadDeviceInfo(ws.ProgramDir, name, "", info, osc);
    if (!lookup.Ok() || !lookup.DeviceFound)
        return {};
    const std::uint8_t productId = ProductIdForModel(model);
    const bool fits = productId == app::ProductHalvard ||
                      (productId == app::Product5X && info.Family == 0) ||
                      (productId == app::ProductXX && info.Family == 2);
    if (!fits)
        return {};
    return {"--device", name};
}

app::Result Emulator::RunOnSimulator(SimulatorProcess& simulator, link::Clock& clock,
                                     std::string_view model,
                                     const std::vector<std::string>& extraArgs,
                                     std::string_view device) {
    const std::uint8_t productId = ProductIdForModel(model);
    if (productId == app::ProductNone)
        return app::Result::Failure("Unknown emulator model \"" + std::string(model) +
                                    "\" (use 5X, XX or HALVARD).");
    const std::string program = FindSimulator();
    if (program.empty())
        return app::Result::Failure(std::string(SimulatorProgram) +
                                    " not found next to ORB or on PATH.");
    std::vector<std::string> args = SimulatorDeviceArgs(ws_, model, device, extraArgs);
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    if (app::Result started = simulator.Start(program, model, args, clock); !started)
        return started;
    UseSimulator(simulator, productId);
    (void)LookForEmulator();
    return app::Result::Success();
}

} // namespace orb::emulator
