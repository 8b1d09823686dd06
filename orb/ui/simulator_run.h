// The command-line side of `orb --simulator MODEL`: the options (the model and the
// simulator settings passed through to it) and starting the run once the main window is up.
// The process handling itself is emulator::SimulatorProcess.
#pragma once

#include <string>
#include <vector>

class QCommandLineParser;

namespace orb::emulator {
class SimulatorProcess;
}

namespace orb::ui {

class Program;

struct SimulatorOptions {
    std::string Model;             // empty: no simulator
    std::vector<std::string> Args; // passed to the simulator as they are
    std::string Device = {};       // ORB's --device, the part the simulator powers up as
};

void AddSimulatorOptions(QCommandLineParser& parser);
SimulatorOptions ReadSimulatorOptions(const QCommandLineParser& parser);

// Starts the simulator, points the link at it and looks for the emulator. 0 on success
// (or without --simulator), else the exit status after the reason has been shown.
int StartSimulatorRun(Program& program, emulator::SimulatorProcess& simulator,
                      const SimulatorOptions& options);

} // namespace orb::ui
