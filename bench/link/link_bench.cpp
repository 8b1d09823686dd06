// Measures the emulator link over pseudo-terminals: transactions per second against the
// simulated emulator, a 4096-word download at a paced line against its floor, and the
// processor time spent while waiting 10 seconds for a reply that never comes.
//
//   link_bench SIMULATOR
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/paced_port.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/link/link.h"
#include "orb/core/ui_port.h"

namespace {

using namespace orb;
using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

class SilentUi : public UiPort {
public:
    void SetStatus(std::string_view, StatusColour) override {}
    void Beep(BeepKind) override {}
    MessageAnswer MessageBox(std::string_view, std::string_view, MessageIcon,
                             MessageButtons) override {
        return MessageAnswer::Ok;
    }
    bool IsShowing(View) const override { return false; }
    void Show(View) override {}
    void Hide(View) override {}
    void Repaint(View) override {}
    void SetCaption(std::string_view) override {}
    void SetBusyCursor(bool) override {}
    void ProcessPendingEvents() override {}
    void CommandsChanged() override {}
    void ShowExecutionPoint() override {}
    bool WaitForEvents(int, std::chrono::milliseconds) override { return false; }
    void SetGotoLabelCount(std::size_t) override {}
    void Focus(View) override {}
    FileDialogAnswer AskFileName(const FileDialogRequest&) override { return {}; }
    void ShowCommError(const CommErrorFields& f) override {
        std::fprintf(stderr, "communication error: command %d, received %d of %d\n", f.Command,
                     f.Received, f.Expected + 1);
    }
};

// A link with its own workspace and a throw-away ORB.INI.
struct Bench {
    explicit Bench(const std::string& iniDir,
                   std::unique_ptr<link::SerialPort> port = link::MakePosixSerialPort())
        : store(iniDir + "/ORB.INI"), ws(std::make_unique<app::Workspace>()),
          link(*ws, clock, store, std::move(port)), emu(link, *ws, ui, store) {
        ws->Config.ProductId = app::ProductXX;
        ws->Config.ComPort = 1;
    }
    SilentUi ui;
    link::SteadyClock clock;
    app::SettingsStore store;
    std::unique_ptr<app::Workspace> ws;
    link::Link link;
    emulator::Emulator emu;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool StartOn(Bench& bench, emulator::SimulatorProcess& sim, const std::string& program,
             const std::vector<std::string>& args) {
    link::SteadyClock clock;
    if (app::Result r = sim.Start(program, "XX", args, clock); !r) {
        std::fprintf(stderr, "%s\n", r.Message.c_str());
        return false;
    }
    bench.link.OverridePortPath(1, sim.LinkPath());
    if (!bench.link.OpenPort(1)) {
        std::fprintf(stderr, "cannot open %s: %s\n", sim.LinkPath().c_str(),
                     bench.link.LastOpenStatus().Reason.c_str());
        return false;
    }
    return bench.emu.Transact(emulator::cmdIdentify, 0, 0, 0, 13);
}

int TransactionRate(const std::string& dir, const std::string& program) {
    Bench bench(dir);
    emulator::SimulatorProcess sim;
    if (!StartOn(bench, sim, program, {}))
        return 1;
    int count = 0;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = Seconds::zero();
    while (elapsed < 2s) {
        if (!bench.emu.Transact(emulator::cmdReadRegister, 1, 0x20, 0, 11))
            return 1;
        ++count;
        elapsed = std::chrono::steady_clock::now() - start;
    }
    std::printf("transactions per second (read register, 12-byte reply + ack): %.0f\n",
                count / elapsed.count());
    return 0;
}

int DownloadTime(const std::string& dir, const std::string& program) {
    // Both directions paced: the simulator paces its replies, the port ORB's own bytes.
    Bench bench(dir, std::make_unique<bench::PacedPort>(link::MakePosixSerialPort(), 19200));
    emulator::SimulatorProcess sim;
    if (!StartOn(bench, sim, program, {"--line-rate", "19200"}))
        return 1;
    for (int a = 0; a < 4096; ++a)
        bench.ws->ProgramImage[a].Instruction = static_cast<std::uint16_t>(0x2000 | (a & 0x7FF));
    // Time one transaction alone, then the download followed by the same transaction: the
    // reply can only come once the emulator has read the whole download.
    auto t0 = std::chrono::steady_clock::now();
    if (!bench.emu.Transact(emulator::cmdReadPC, 0, 0, 0, 11))
        return 1;
    const Seconds single = std::chrono::steady_clock::now() - t0;
    t0 = std::chrono::steady_clock::now();
    if (!bench.emu.DownloadBlock(0, 4096) || !bench.emu.Transact(emulator::cmdReadPC, 0, 0, 0, 11))
        return 1;
    const Seconds download = std::chrono::steady_clock::now() - t0 - single;
    const double lineTime = 8203 * 10.0 / 19200;
    const double floor = 32 * 0.050 + lineTime;
    std::printf("4096-word download at 19200 baud: %.2f s (floor %.2f s = 32 x 50 ms pauses + "
                "%.2f s line time; %.0f%% of floor)\n",
                download.count(), floor, lineTime, 100 * download.count() / floor);
    return 0;
}

int WaitCpu(const std::string& dir) {
    int master = -1;
    int slave = -1;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 1;
    Bench bench(dir);
    bench.link.OverridePortPath(1, name);
    if (!bench.link.OpenPort(1))
        return 1;
    bench.link.SetReceiveTimeout(10s);
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::uint8_t b = 0;
    const bool got = bench.link.ReceiveByte(b);
    const Seconds wall = std::chrono::steady_clock::now() - t0;
    const double cpu = CpuSeconds() - cpu0;
    close(master);
    close(slave);
    std::printf("waiting %.1f s for a reply byte (%s): %.3f s processor time = %.3f%% of a core "
                "(target < 1%%)\n",
                wall.count(), got ? "got one" : "timed out", cpu, 100 * cpu / wall.count());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: link_bench SIMULATOR\n");
        return 2;
    }
    const std::string program = argv[1];
    std::string pattern = (std::filesystem::temp_directory_path() / "link-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    int status = TransactionRate(pattern, program);
    status |= DownloadTime(pattern, program);
    status |= WaitCpu(pattern);
    std::filesystem::remove_all(pattern);
    return status;
}
