// The command-line side of `orb --simulator MODEL`: the options (the model and the
// simulator settings passed through to it) and starting the run once the main window is up.
// The simulator itself is started by the simulated port (emulator::SimulatedEmulatorPort).
#pragma once

#include <string>
#include <vector>

class QCommandLineParser;

namespace orb::ui {

class Program;

struct SimulatorOptions {
    std::string Model;             // empty: no simulator
    std::vector<std::string> Args; // passed to the simulator as they are
};

void AddSimulatorOptions(QCommandLineParser& parser);
SimulatorOptions ReadSimulatorOptions(const QCommandLineParser& parser);

// Makes the configured COM port a simulated port for this run and looks for the emulator
// there, which starts the simulator. 0 on success (or without --simulator), else the exit
// status after the reason has been shown.
int StartSimulatorRun(Program& program, const SimulatorOptions& options);

} // namespace orb::ui
