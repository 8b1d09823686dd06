// Measures ORB on the simulated port (ORB.INI: COMDEV1=sim, nothing else), with the example
// project counter84:
//  - start-up: from starting `orb counter84.asm` to its windows on the X display with the
//    emulator identified (the main window's title names it) and the project open (the
//    editor window shown), goal under 400 ms;
//  - the first F5: from opening the project to "User breakpoint at 0020." (the source built,
//    the emulator brought up, the program run to its breakpoint), goal under 0.5 s, in this
//    process on the Qt platform in force.
// Each is measured on a fresh ORB.INI and a fresh copy of the project, RUNS times (default 5).
//
//   startup_bench ORB EXAMPLES_DIR [RUNS]   (on an X display; mpasm on PATH)
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/startup/x_windows.h"
#include "orb/core/app/spawn.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/project/project.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/status_line.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const MainTitle = "Brenmark Design Environment - Tarnwick XX on COM1";
const char* const EditorTitle = "Editing counter84.asm";
const char* const BreakStatus = "Status: User breakpoint at 0020.";

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// A fresh folder with the example's source and project file, and an ORB.INI in it that
// makes COM1 the simulated port; ORB_INI names it. Returns the source's path.
std::string FreshProject(const fs::path& examples, const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* ext : {".asm", ".PRJ"})
        fs::copy_file(examples / (std::string("counter84") + ext),
                      dir / (std::string("counter84") + ext));
    std::ofstream(dir / "ORB.INI") << "[ORB]\r\nCOMDEV1=sim\r\n";
    ::setenv("ORB_INI", (dir / "ORB.INI").c_str(), 1);
    return (dir / "counter84.asm").string();
}

// Start-up of the orb program, in milliseconds (negative when it did not come up in 10 s).
double StartUp(const std::string& orb, const std::string& source, XWindows& windows) {
    orb::app::SpawnOptions options;
    options.WorkingDir = fs::path(source).parent_path().string();
    options.OutputPath = (fs::path(source).parent_path() / "orb.out").string();
    int error = 0;
    const Steady::time_point start = Steady::now();
    const int pid = orb::app::SpawnProcess(orb, {source}, options, error);
    if (pid < 0)
        return -1;
    double ms = -1;
    while (MsSince(start) < 10000) {
        if (windows.Shows(MainTitle) && windows.Shows(EditorTitle)) {
            ms = MsSince(start);
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return ms;
}

struct FirstGo {
    double Open = -1; // opening the project (the emulator found)
    double Go = -1;   // F5 to the breakpoint
};

// The first F5 in ORB built in this process.
FirstGo FirstF5(const std::string& source) {
    FirstGo times;
    orb::ui::Program program;
    if (program.Start() != 0)
        return times;
    const Steady::time_point start = Steady::now();
    if (!program.Project().OpenFromCommandLine(source) || !program.Workspace().EmulatorFound)
        return times;
    times.Open = MsSince(start);
    program.Debug().mRunGoClick();
    while (program.Main().Status().text() != QLatin1String(BreakStatus) && MsSince(start) < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (program.Main().Status().text() == QLatin1String(BreakStatus))
        times.Go = MsSince(start);
    program.Workspace().Modified = false;
    program.Main().close();
    return times;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void Report(const char* what, const std::vector<double>& values, double goal) {
    if (std::find(values.begin(), values.end(), -1.0) != values.end()) {
        std::printf("%s: FAILED (did not get there)\n", what);
        return;
    }
    std::printf("%s: median %.0f ms, best %.0f ms of %zu (goal under %.0f ms)\n", what,
                Median(values), *std::min_element(values.begin(), values.end()), values.size(),
                goal);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench ORB EXAMPLES_DIR [RUNS]\n");
        return 2;
    }
    const std::string orb = fs::absolute(argv[1]).string();
    const fs::path examples = fs::absolute(argv[2]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const fs::path work =
        fs::temp_directory_path() / ("orb-startup-bench-" + std::to_string(getpid()));

    std::vector<double> startups;
    {
        XWindows windows;
        if (!windows.Open()) {
            std::fprintf(stderr, "startup_bench: no X display\n");
            return 1;
        }
        for (int i = 0; i < runs; ++i)
            startups.push_back(StartUp(orb, FreshProject(examples, work), windows));
    }
    Report("start-up, orb counter84.asm to the emulator named and the project open", startups, 400);

    QApplication app(argc, argv);
    std::vector<double> opens;
    std::vector<double> gos;
    for (int i = 0; i < runs; ++i) {
        const FirstGo times = FirstF5(FreshProject(examples, work));
        opens.push_back(times.Open);
        gos.push_back(times.Go);
    }
    Report("opening the project with the emulator found", opens, 400);
    Report("first F5, open to \"User breakpoint\" (built, brought up, run)", gos, 500);
    fs::remove_all(work);
    return 0;
}
