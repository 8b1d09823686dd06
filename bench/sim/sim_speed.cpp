// Measures simulated instruction cycles per second of the 12-bit and the 14-bit core on a
// counting loop and on a program that mixes table reads, indirect addressing, calls, skips
// and the TMR1 interrupt, with trace recording (always on in this core), and gpsim's speed on
// the same programs in the same run (best of five runs each, in processor time, so that
// other work on the machine changes neither figure much). Prints one line per program with
// the ratio, then the memory the core takes. With a program's name after the cycles, runs only
// that program, once and without gpsim, for a profiler (callgrind, perf).
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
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
    // A firmware's busy part: a table read through PCL into a buffer, a pass over the buffer
    // through FSR and INDF with carry and bit tests, and TMR1 on the instruction clock
    // interrupting about every 512 cycles (its handler sets TMR1H back).
    {"14-bit mixed", "p16c74", "74", R"(
    include "p16c74.inc"
    __config _WDT_OFF & _XT_OSC
    cblock 0x20
        count, idx, sum, carry, odd, ticks, wsave, ssave
    endc
buffer equ 0x40
    org 0
    goto start
    org 4
    movwf wsave
    swapf STATUS,w
    movwf ssave
    bcf PIR1,TMR1IF
    movlw 0xFE
    movwf TMR1H
    incf ticks,f
    swapf ssave,w
    movwf STATUS
    swapf wsave,f
    swapf wsave,w
    retfie
start:
    bsf STATUS,RP0
    bsf PIE1,TMR1IE
    bcf STATUS,RP0
    movlw 0xFE
    movwf TMR1H
    movlw 0x01          ; TMR1 on, instruction clock, prescaler 1:1
    movwf T1CON
    movlw 0xC0          ; GIE, PEIE
    movwf INTCON
main:
    movlw buffer
    movwf FSR
    movlw 8
    movwf count
load:
    movf idx,w
    call table
    movwf INDF
    incf FSR,f
    incf idx,f
    decfsz count,f
    goto load
    movlw buffer
    movwf FSR
    movlw 8
    movwf count
sumup:
    movf INDF,w
    addwf sum,f
    btfsc STATUS,C
    incf carry,f
    btfsc INDF,0
    incf odd,f
    incf FSR,f
    decfsz count,f
    goto sumup
    goto main
table:
    andlw 7
    addwf PCL,f
    retlw 0x35
    retlw 0x9A
    retlw 0x12
    retlw 0xF7
    retlw 0x60
    retlw 0x0B
    retlw 0xC4
    retlw 0x81
    end
)"},
};

// Processor time of this thread.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Processor time of the finished child processes.
double ChildSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's peak resident memory in kB (VmHWM), 0 when it cannot be read.
long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// Simulated cycles per second of processor time in a run of cycles cycles from power-on.
double OurRate(const sim::testing::Prepared& prepared, std::uint64_t cycles) {
    sim::Core core(prepared.Target->Model());
    sim::testing::LoadProgram(core, prepared.Program);
    core.PowerOnReset();
    const double start = ThreadSeconds();
    core.Run(cycles);
    return static_cast<double>(core.Cycles()) / (ThreadSeconds() - start);
}

// Processor time of gpsim running the program for cycles cycles.
double GpsimSeconds(const sim::testing::Assembled& program, const std::string& dir,
                    std::uint64_t cycles) {
    {
        std::ofstream script(dir + "/bench.stc");
        script << "break c " << cycles << "\nrun\nquit\n";
    }
    const double start = ChildSeconds();
    sim::testing::RunTool("gpsim",
                          {"-i", "-S", "disable", "-s", program.CodPath, "-c", "bench.stc"},
                          dir + "/bench.txt", dir);
    return ChildSeconds() - start;
}

} // namespace

int main(int argc, char** argv) {
    // Both simulators on one processor: on a shared or virtual machine processors differ in
    // speed from one moment to the next, and the ratio should not depend on where each ran.
    if (const int cpu = sched_getcpu(); cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    const std::uint64_t cycles = argc > 1 ? std::stoull(argv[1]) : 200'000'000;
    const std::string only = argc > 2 ? argv[2] : "";
    const sim::DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    int status = 0;
    for (const Program& p : Programs) {
        if (!only.empty() && only != p.Name) {
            continue;
        }
        const sim::testing::TempDir dir;
        const sim::testing::Prepared prepared =
            sim::testing::Prepare(p.Source, p.Processor, p.Device, catalog, dir);
        if (!prepared.Target) {
            std::fprintf(stderr, "%s: cannot prepare (%s)\n", p.Name, prepared.Error.c_str());
            status = 1;
            continue;
        }
        const sim::testing::Assembled& program = prepared.Program;
        if (!only.empty()) {
            std::printf("%-13s  tarnwick-sim %7.1f M cycles/s\n", p.Name,
                        OurRate(prepared, cycles) / 1e6);
            return 0;
        }
        double oursRate = 0;
        double theirRate = 0;
        for (int run = 0; run < 5; ++run) {
            oursRate = std::max(oursRate, OurRate(prepared, cycles));

            // gpsim's start-up (loading the program) is measured apart and taken off.
            const double startup = GpsimSeconds(program, dir.Path().string(), 1);
            const std::uint64_t gpsimCycles = cycles / 4;
            const double theirs = GpsimSeconds(program, dir.Path().string(), gpsimCycles) - startup;
            if (theirs > 0) {
                theirRate = std::max(theirRate, static_cast<double>(gpsimCycles) / theirs);
            }
        }
        std::printf(
            "%-13s  tarnwick-sim %7.1f M cycles/s   gpsim %6.1f M cycles/s   ratio %5.1fx\n",
            p.Name, oursRate / 1e6, theirRate / 1e6, theirRate > 0 ? oursRate / theirRate : 0.0);
    }
    std::printf("memory        one core %zu kB, the benchmark's peak resident memory %ld kB\n",
                sizeof(sim::Core) / 1024, PeakResidentKb());
    return status;
}
