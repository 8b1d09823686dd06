// Measures the debug engine against the simulated emulator over pseudo-terminals: the
// processor time spent while a target runs for 10 seconds (Go waiting for the halt notice),
// and the time of a full 16383-record trace transfer, on a plain pseudo-terminal and on a
// line paced at 19200 baud in both directions.
//
//   debug_bench SIMULATOR DATA_DIR
#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bench/paced_port.h"
#include "orb/core/app/device_table.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/link/link.h"
#include "tests/support/recording_ui_port.h"

namespace {

using namespace orb;
using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;
using Steady = std::chrono::steady_clock;

constexpr int LineRate = 19200;
constexpr double TraceRecords = 16383;

// The tests' recording window port, also noting when each status text appears; the
// benchmark acts from inside the waits through its OnPendingEvents.
class BenchUi : public testing::RecordingUiPort {
public:
    std::function<void(std::string_view)> OnStatus;

    void SetStatus(std::string_view text, StatusColour colour) override {
        if (OnStatus)
            OnStatus(text);
        RecordingUiPort::SetStatus(text, colour);
    }
    // A window system with nothing to deliver: the wait blocks on the line alone.
    bool WaitForEvents(int descriptor, std::chrono::milliseconds timeout) override {
        ProcessPendingEvents();
        pollfd line{descriptor, POLLIN, 0};
        (void)poll(&line, descriptor >= 0 ? 1 : 0, static_cast<int>(timeout.count()));
        return true;
    }
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A workspace, link and debugger on a simulator with a PIC16F84 program that loops forever.
struct Rig {
    Rig(const std::string& dir, const std::string& dataDir, std::unique_ptr<link::SerialPort> port)
        : store(dir + "/ORB.INI"), ws(std::make_unique<app::Workspace>()),
          link(*ws, clock, store, std::move(port)), emu(link, *ws, ui, store),
          debugger(*ws, ui, store, clock, link, emu) {
        ws->ProgramDir = dataDir;
        ws->Config.ComPort = 1;
        ws->Config.DeviceName = "F84";
        ws->Config.Freq = "4 MHz";
        ws->Config.Reset = 1;
        ws->Config.TraceEn = true;
        ws->OtherFileKind = app::OtherFile::Hex;
        ws->Config.SourceType = 4;
        ws->SourceFileName = dir + "/loop.asm";
        ws->NeedsBuild = false;
        std::ofstream(dir + "/loop.HEX") << ":020000000028D6\n:00000001FF\n"; // goto 0
        emu.SetPersistProductId(false);
    }

    bool Start(emulator::SimulatorProcess& sim, const std::string& program,
               const std::string& model, const std::vector<std::string>& args) {
        if (app::Result r = sim.Start(program, model, args, clock); !r) {
            std::fprintf(stderr, "%s\n", r.Message.c_str());
            return false;
        }
        emu.UseSimulator(sim, emulator::ProductIdForModel(model));
        if (!app::LoadDeviceInfo(*ws).Ok() || !emu.IdentifyEmulator() ||
            !debugger.ReadyEmulator()) {
            std::fprintf(stderr, "the emulator could not be brought up: %s\n",
                         ui.LastStatus().c_str());
            return false;
        }
        return true;
    }

    BenchUi ui;
    link::SteadyClock clock;
    app::SettingsStore store;
    std::unique_ptr<app::Workspace> ws;
    link::Link link;
    emulator::Emulator emu;
    debug::Debugger debugger;
};

int RunningCpu(const std::string& dir, const std::string& dataDir, const std::string& program) {
    Rig rig(dir, dataDir, link::MakePosixSerialPort());
    emulator::SimulatorProcess sim;
    if (!rig.Start(sim, program, "XX", {"--device", "F84", "--realtime"}))
        return 1;
    double cpu0 = 0;
    Steady::time_point t0;
    Seconds wall{};
    double cpu = 0;
    rig.ui.OnPendingEvents = [&] {
        if (t0 == Steady::time_point{}) {
            t0 = Steady::now();
            cpu0 = CpuSeconds();
        } else if (Steady::now() - t0 >= 10s && wall == Seconds::zero()) {
            wall = Steady::now() - t0;
            cpu = CpuSeconds() - cpu0;
            rig.debugger.mRunHaltClick();
        }
    };
    rig.debugger.mRunGoClick();
    std::printf("target running %.1f s (Go waiting for the halt notice): %.3f s processor time "
                "= %.2f%% of a core (target < 0.2%%)\n",
                wall.count(), cpu, 100 * cpu / wall.count());
    return 0;
}

int TraceTransfer(const std::string& dir, const std::string& dataDir, const std::string& program,
                  bool paced) {
    auto port = link::MakePosixSerialPort();
    if (paced)
        port = std::make_unique<bench::PacedPort>(std::move(port), LineRate);
    Rig rig(dir, dataDir, std::move(port));
    emulator::SimulatorProcess sim;
    std::vector<std::string> args{"--device", "F84"};
    if (paced)
        args.insert(args.end(), {"--line-rate", std::to_string(LineRate)});
    if (!rig.Start(sim, program, "HALVARD", args))
        return 1;
    if (!rig.ws->TraceAvailable) {
        std::fprintf(stderr, "the simulated Halvard reports no trace hardware\n");
        return 1;
    }
    // Let the target run long enough to wrap its trace memory, then halt it: the halt's
    // refresh transfers the whole trace.
    auto runAndHalt = [&rig] {
        const Steady::time_point runStart = Steady::now();
        bool halted = false;
        rig.ui.OnPendingEvents = [&] {
            if (!halted && Steady::now() - runStart >= 300ms) {
                halted = true;
                rig.debugger.mRunHaltClick();
            }
        };
        rig.debugger.mRunGoClick();
        rig.ui.OnPendingEvents = nullptr;
    };
    Steady::time_point start;
    Steady::time_point end;
    rig.ui.OnStatus = [&](std::string_view text) {
        if (text == "Transfering Trace info...")
            start = Steady::now();
        else if (text.rfind("Halted at ", 0) == 0 && start != Steady::time_point{} &&
                 end == Steady::time_point{})
            end = Steady::now();
    };
    runAndHalt();
    const Seconds took = end - start;
    const std::uint32_t records = rig.ws->Trace.TraceCount;
    if (!paced) {
        std::printf("trace transfer, plain pseudo-terminal: %u records in %.2f s (%.0f us per "
                    "record)\n",
                    records, took.count(), 1e6 * took.count() / records);
        return records == TraceRecords ? 0 : 1;
    }
    // The same stream read by a bare loop on the same line, without the engine: what the
    // simulated line itself allows.
    rig.ws->Config.TraceEn = false;
    runAndHalt();
    const Steady::time_point bareStart = Steady::now();
    rig.link.FlushReceive();
    rig.emu.SendTraceRequest();
    rig.link.ReceiveReply(emulator::TraceFirstReplyLength);
    for (int i = 1; i < TraceRecords; ++i) {
        rig.link.SendByte(emulator::AckByte);
        rig.link.ReceiveReply(emulator::TraceNextReplyLength);
    }
    rig.link.SendByte(emulator::TraceEndByte);
    const Seconds bare = Steady::now() - bareStart;

    const double floor = TraceRecords * 4 * 10 / LineRate;
    std::printf("trace transfer, 19200 baud both ways: %u records in %.2f s; line-rate floor "
                "%.2f s (4 bytes per record), %.1f%% of it (target within 5%%)\n",
                records, took.count(), floor, 100 * took.count() / floor);
    std::printf("  the same stream read by a bare send/receive loop on this simulated line: "
                "%.2f s; the engine takes %.1f%% of that\n",
                bare.count(), 100 * took.count() / bare.count());
    return records == TraceRecords ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: debug_bench SIMULATOR DATA_DIR\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::string dataDir = std::string(argv[2]) + "/";
    std::string pattern = (std::filesystem::temp_directory_path() / "debug-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    int status = RunningCpu(pattern, dataDir, program);
    status |= TraceTransfer(pattern, dataDir, program, false);
    status |= TraceTransfer(pattern, dataDir, program, true);
    std::filesystem::remove_all(pattern);
    return status;
}
