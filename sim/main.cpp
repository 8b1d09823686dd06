// tarnwick-sim: the simulated emulator on a pseudo-terminal (or a given tty), serving the
// host until it is killed.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "orb/core/app/startup.h"
#include "sim/device_catalog.h"
#include "sim/emulator.h"
#include "sim/options.h"
#include "sim/server.h"

namespace {

std::atomic<bool> StopRequested{false};

void OnSignal(int) {
    StopRequested.store(true);
}

// The directory holding DEVICE.TBL, found as ORB finds it; empty when there is none.
std::string DeviceTableDir() {
    const std::string dir = orb::app::FindProgramDir(TARNWICK_SOURCE_DATA_DIR, ORB_BUILD_TREE_DIR);
    return orb::app::CheckDeviceTable(dir) == orb::app::DeviceTableCheck::NotFound ? std::string()
                                                                                   : dir;
}

const char* ModelText(sim::ModelId model) {
    switch (model) {
    case sim::ModelId::FiveX:
        return "5X";
    case sim::ModelId::XX:
        return "XX";
    case sim::ModelId::Halvard:
        return "Halvard";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const sim::OptionsParse parsed = sim::ParseOptions(args);
    if (!parsed.Ok) {
        std::fprintf(stderr, "tarnwick-sim: %s\n", parsed.Message.c_str());
        return 2;
    }
    if (parsed.Options.Help) {
        std::fputs(sim::UsageText().c_str(), stdout);
        return 0;
    }

    const sim::DeviceCatalog catalog(DeviceTableDir());
    if (catalog.ProgramDir().empty()) {
        std::fprintf(stderr,
                     "tarnwick-sim: no DEVICE.TBL found (set ORB_HOME); using generic devices\n");
    }
    sim::Emulator emulator(parsed.Options.Emulator, catalog);
    if (!emulator.Ok()) {
        std::fprintf(stderr, "tarnwick-sim: %s\n", emulator.Error().c_str());
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sim::Server server(parsed.Options, emulator);
    const orb::app::Result opened = server.Open();
    if (!opened) {
        std::fprintf(stderr, "tarnwick-sim: %s\n", opened.Message.c_str());
        return 1;
    }
    std::printf("tarnwick-sim: %s emulating %s on %s\n", ModelText(emulator.Model()),
                emulator.Device().Name.c_str(), server.TtyPath().c_str());
    if (!server.UsartPath().empty()) {
        std::printf("tarnwick-sim: USART on %s\n", server.UsartPath().c_str());
    }
    if (!server.SpiPath().empty()) {
        std::printf("tarnwick-sim: SPI on %s\n", server.SpiPath().c_str());
    }
    std::fflush(stdout);
    server.Serve(StopRequested);
    return 0;
}
