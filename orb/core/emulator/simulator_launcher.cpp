#include "orb/core/emulator/simulator_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "orb/core/app/device_table.h"
#include "orb/core/app/spawn.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/text.h"
#include "orb/core/app/workspace.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulated_port.h"

namespace orb::emulator {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the simulator says on its standard error (why it ended early) is kept here.
constexpr const char* ErrorFileName = "errors";
// How often the wait for a starting simulator looks for its link.
constexpr auto LinkLookInterval = 2ms;
// How long a simulator may take to end after being asked to.
constexpr auto StopGrace = 2s;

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

std::string_view ModelForProductId(std::uint8_t productId) {
    switch (productId) {
    case app::Product5X:
        return "5X";
    case app::ProductXX:
        return "XX";
    case app::ProductHalvard:
        return "HALVARD";
    default:
        return {};
    }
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

struct SimulatorProcess::Reaper {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Ended = false;
    int Status = 0;
};

app::Result SimulatorProcess::Start(const std::string& program, std::string_view model,
                                    const std::vector<std::string>& extraArgs, link::Clock& clock,
                                    link::Duration wait) {
    if (app::Result launched = Launch(program, model, extraArgs); !launched)
        return launched;
    return WaitForLink(clock, wait);
}

app::Result SimulatorProcess::Launch(const std::string& program, std::string_view model,
                                     const std::vector<std::string>& extraArgs) {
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
    model_ = app::Upper(model);
    args_ = extraArgs;
    programName_ = program;

    std::vector<std::string> args = {"--model", model_, "--link", linkPath_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    app::SpawnOptions options;
    // The simulator ends with ORB, however ORB ends.
    options.EndWithParent = true;
    // Not in the starter's process group: a Ctrl+C at the starter's terminal is the
    // starter's to handle (orb-cli halts the target with it), not the simulator's end.
    options.NewProcessGroup = true;
    const std::string errors = (fs::path(dir_) / ErrorFileName).string();
    options.ErrorFd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int error = 0;
    const int pid = app::SpawnProcess(program, args, options, error);
    if (options.ErrorFd >= 0)
        close(options.ErrorFd);
    if (pid < 0) {
        Stop();
        return app::Result::Failure(std::string("cannot start ") + program + ": " +
                                    std::strerror(error));
    }
    pid_ = pid;
    reaper_ = std::make_shared<Reaper>();
    waiter_ = std::thread([pid, reaper = reaper_] {
        // Waits without reaping first, so that the id cannot be taken by another process
        // while Stop may still signal it; Ended is set and the process reaped in one step,
        // which never blocks while it holds the lock.
        for (;;) {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
                errno == EINTR)
                continue;
            std::lock_guard lock(reaper->Lock);
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == 0)
                continue; // not ended after all
            reaper->Status = status;
            reaper->Ended = true;
            reaper->Changed.notify_all();
            return;
        }
    });
    return app::Result::Success();
}

app::Result SimulatorProcess::WaitForLink(link::Clock& clock, link::Duration wait) {
    if (pid_ < 0)
        return app::Result::Failure(std::string(SimulatorProgram) + " is not running");
    const link::TimePoint deadline = clock.Now() + wait;
    for (;;) {
        std::error_code error;
        if (fs::exists(linkPath_, error))
            return app::Result::Success();
        if (!Running()) {
            std::string message = programName_ + " ended with " + EndText();
            if (const std::string said = LastErrorLine(); !said.empty())
                message += ": " + said;
            Stop();
            return app::Result::Failure(message);
        }
        if (clock.Now() >= deadline) {
            Stop();
            return app::Result::Failure(programName_ + " did not open its link in time");
        }
        clock.SleepFor(LinkLookInterval);
    }
}

bool SimulatorProcess::Running() {
    if (!reaper_)
        return false;
    std::lock_guard lock(reaper_->Lock);
    return !reaper_->Ended;
}

bool SimulatorProcess::WaitForEnd(std::chrono::milliseconds timeout) {
    if (!reaper_)
        return true;
    std::unique_lock lock(reaper_->Lock);
    return reaper_->Changed.wait_for(lock, timeout, [this] { return reaper_->Ended; });
}

std::string SimulatorProcess::EndText() {
    if (!reaper_)
        return {};
    std::lock_guard lock(reaper_->Lock);
    if (!reaper_->Ended)
        return {};
    const int status = reaper_->Status;
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

std::string SimulatorProcess::LastErrorLine() const {
    std::ifstream in(fs::path(dir_) / ErrorFileName);
    std::string last;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            last = line;
    return last;
}

void SimulatorProcess::Stop() {
    if (reaper_) {
        std::unique_lock lock(reaper_->Lock);
        // Not yet reaped while Ended is clear (the reaper sets it as it reaps), so the id
        // still names the simulator.
        if (!reaper_->Ended)
            kill(pid_, SIGTERM);
        const auto ended = [this] { return reaper_->Ended; };
        if (!reaper_->Changed.wait_for(lock, StopGrace, ended)) {
            kill(pid_, SIGKILL);
            // A process that not even SIGKILL ends is left to its watcher: ORB goes on.
            if (!reaper_->Changed.wait_for(lock, StopGrace, ended))
                waiter_.detach();
        }
    }
    if (waiter_.joinable())
        waiter_.join();
    reaper_.reset();
    pid_ = -1;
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
    const bool fits =
        productId == app::ProductHalvard ||
        (productId == app::Product5X && info.Family == app::CoreFamilyKind::Baseline12) ||
        (productId == app::ProductXX && info.Family == app::CoreFamilyKind::MidRange14);
    if (!fits)
        return {};
    return {"--device", name};
}

app::Result Emulator::RunOnSimulator(std::string_view model,
                                     const std::vector<std::string>& extraArgs) {
    const std::uint8_t productId = ProductIdForModel(model);
    if (productId == app::ProductNone)
        return app::Result::Failure("Unknown emulator model \"" + std::string(model) +
                                    "\" (use 5X, XX or HALVARD).");
    if (FindSimulator().empty())
        return app::Result::Failure(std::string(SimulatorProgram) +
                                    " not found next to ORB or on PATH.");
    link_.OverridePortPath(ws_.Config.ComPort, SimulatedPortPathWith(extraArgs));
    ws_.Config.ProductId = productId;
    SetPersistProductId(false);
    if (!LookForEmulator() && !link_.LastOpenStatus().Ok())
        return app::Result::Failure(link_.LastOpenStatus().Reason);
    return app::Result::Success();
}

} // namespace orb::emulator
