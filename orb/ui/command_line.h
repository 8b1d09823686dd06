// ORB's command line: FILE (a project source, or a COD, HEX or OBJ file), --device, --break,
// --go and the simulator options, and what they do once the main window is on the screen.
// main() parses it; the window tests start ORB through the same steps.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "orb/ui/simulator_run.h"

class QApplication;

namespace orb::ui {

class Program;

struct CommandLine {
    SimulatorOptions Simulator;
    QString Load;                      // a project source or a COD, HEX or OBJ file to open
    QString Device;                    // the device for this run, e.g. "F84" (DEVICE setting)
    std::vector<std::uint16_t> Breaks; // breakpoint addresses in the loaded program
    bool Go = false;                   // run the loaded program once the window is up
};

struct FirstOpen;

// What Program::Start needs to know of the command line.
FirstOpen FirstOpenOf(const CommandLine& line);

// Reads ORB's command line; --help and --version are answered here and end the program, as
// does a command line that cannot be read (with its reason on standard error).
CommandLine ParseCommandLine(const QApplication& app);

// Runs the command line once the main window is on the screen (Program::AfterShown): the
// simulator run, then FILE opened as Open Project or Open Other would open it, its
// breakpoints set and Go chosen. A simulator run that cannot start ends ORB with its status.
void RunCommandLine(Program& program, const CommandLine& line);

} // namespace orb::ui
