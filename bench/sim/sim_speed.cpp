// Measures simulated instruction cycles per second of the 12-bit and the 14-bit core on a
// counting loop with trace recording (always on in this core), and gpsim's speed on the
// same program in the same run. Prints one line per core and the ratio.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "sim/core.h"
#include "sim/device_catalog.h"
#include "tests/sim/pic_tools.h"

namespace {

struct Program {
    const char* Name;
    const char* Processor;
    const char* Device;
    const char* Source;
};

// A loop that touches the file registers, skips and branches, the usual mix of a firmware
// main loop.
const Program Programs[] = {
    {"12-bit loop", "p16c54", "54", R"(
    include "p16c54.inc"
    __config _WDT_OFF & _XT_OSC
    org 0x1FF
    goto start
    org 0
start:
    movlw 0x10
    movwf 0x08
loop:
    incf 0x09,f
    movf 0x09,w
    addwf 0x0A,f
    decfsz 0x08,f
    goto loop
    goto start
    end
)"},
    {"14-bit loop", "p16f84", "F84", R"(
    include "p16f84.inc"
    __config _WDT_OFF & _XT_OSC
    org 0
start:
    movlw 0x10
    movwf 0x20
loop:
    incf 0x21,f
    movf 0x21,w
    addwf 0x22,f
    decfsz 0x20,f
    goto loop
    goto start
    end
)"},
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Wall time of gpsim running the program for cycles cycles.
double GpsimSeconds(const sim::testing::Assembled& program, const std::string& dir,
                    std::uint64_t cycles) {
    {
        std::ofstream script(dir + "/bench.stc");
        script << "break c " << cycles << "\nrun\nquit\n";
    }
    const auto start = std::chrono::steady_clock::now();
    sim::testing::RunTool(
        {"gpsim", "-i", "-S", "disable", "-s", program.CodPath, "-c", "bench.stc"},
        dir + "/bench.txt", dir);
    return Seconds(std::chrono::steady_clock::now() - start);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t cycles = argc > 1 ? std::stoull(argv[1]) : 200'000'000;
    const sim::DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    int status = 0;
    for (const Program& p : Programs) {
        sim::testing::TempDir dir;
        const sim::testing::Assembled program =
            sim::testing::Assemble(p.Source, p.Processor, dir.Path());
        std::optional<sim::DeviceModel> model = catalog.Load(p.Device);
        if (!program.Ok || !model) {
            std::fprintf(stderr, "%s: cannot prepare (%s)\n", p.Name, program.Message.c_str());
            status = 1;
            continue;
        }
        sim::Core core(*model);
        sim::testing::LoadProgram(core, program);
        core.PowerOnReset();
        const auto start = std::chrono::steady_clock::now();
        core.Run(cycles);
        const double ours = Seconds(std::chrono::steady_clock::now() - start);
        const double oursRate = static_cast<double>(core.Cycles()) / ours;

        // gpsim's start-up (loading the program) is measured apart and taken off.
        const double startup = GpsimSeconds(program, dir.Path(), 1);
        const std::uint64_t gpsimCycles = cycles / 4;
        const double theirs = GpsimSeconds(program, dir.Path(), gpsimCycles) - startup;
        const double theirRate = theirs > 0 ? static_cast<double>(gpsimCycles) / theirs : 0;
        std::printf(
            "%-12s  tarnwick-sim %8.1f M cycles/s   gpsim %7.1f M cycles/s   ratio %5.1fx\n",
            p.Name, oursRate / 1e6, theirRate / 1e6, theirRate > 0 ? oursRate / theirRate : 0.0);
    }
    return status;
}
