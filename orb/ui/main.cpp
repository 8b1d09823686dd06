// ORB's entry point: the application object, the command line, start-up and the event loop.

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "orb/core/app/device_table.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/debug/open_program.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/project/project.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/simulator_run.h"

namespace {

struct CommandLine {
    orb::ui::SimulatorOptions Simulator;
    QString Load;                      // a project source or a COD, HEX or OBJ file to open
    QString Device;                    // the device for this run, e.g. "F84" (DEVICE setting)
    std::vector<std::uint16_t> Breaks; // breakpoint addresses in the loaded program
    bool Go = false;                   // run the loaded program once the window is up
};

const QString LoadOption = QStringLiteral("load");
const QString BreakOption = QStringLiteral("break");
const QString GoOption = QStringLiteral("go");
const QString DeviceOption = QStringLiteral("device");

// Reads ORB's command line; --help and --version are answered here and end the program.
CommandLine ParseCommandLine(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Development and debugging environment for PIC microcontrollers."));
    parser.addHelpOption();
    parser.addVersionOption();
    orb::ui::AddSimulatorOptions(parser);
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("A project source to open as File > Open Project does, or a COD, HEX or "
                       "OBJ file to load without its source as File > Open Other does."),
        QStringLiteral("[FILE]"));
    parser.addOption({LoadOption, QStringLiteral("The same as FILE."), QStringLiteral("FILE")});
    parser.addOption({BreakOption,
                      QStringLiteral("Set a breakpoint at a hexadecimal program address of the "
                                     "loaded COD, HEX or OBJ file (repeatable)."),
                      QStringLiteral("ADDR")});
    parser.addOption(
        {GoOption, QStringLiteral("Run the loaded COD, HEX or OBJ file (Run > Go) at start.")});
    parser.addOption({DeviceOption,
                      QStringLiteral("The device of a loaded COD, HEX or OBJ file for this run, as "
                                     "named in "
                                     "DEVICE.TBL without \"PIC16C\" (e.g. F84 or 54); ORB.INI "
                                     "is not changed."),
                      QStringLiteral("NAME")});
    parser.process(app);
    CommandLine line;
    line.Simulator = orb::ui::ReadSimulatorOptions(parser);
    // Start-up makes the program directory current, so a relative name is resolved now.
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1 || (!files.isEmpty() && parser.isSet(LoadOption))) {
        std::fprintf(stderr, "orb: only one FILE can be opened\n");
        std::exit(2);
    }
    const QString file = files.isEmpty() ? parser.value(LoadOption) : files.constFirst();
    if (!file.isEmpty())
        line.Load = QFileInfo(file).absoluteFilePath();
    line.Device = parser.value(DeviceOption).toUpper();
    for (const QString& text : parser.values(BreakOption)) {
        const orb::app::HexValue address = orb::app::ParseHex(text.toStdString());
        if (address.Error) {
            std::fprintf(stderr, "orb: --break wants a hexadecimal address, not %s\n",
                         qPrintable(text));
            std::exit(2);
        }
        line.Breaks.push_back(address.Value);
    }
    line.Go = parser.isSet(GoOption);
    return line;
}

// FILE, --break and --go: a source opens as its project, a program file loads as File >
// Open Other would, its breakpoints set as from the code window, and Go chosen once the
// event loop runs.
void LoadFromCommandLine(orb::ui::Program& program, const CommandLine& line) {
    if (line.Load.isEmpty())
        return;
    orb::debug::Debugger& debugger = program.Debug();
    const std::string path = line.Load.toStdString();
    const bool programFile = orb::debug::OtherFileKindOf(path) != orb::app::OtherFile::None;
    if (programFile && !line.Device.isEmpty())
        program.Workspace().Config.DeviceName = line.Device.toStdString();
    if (!program.Project().OpenFromCommandLine(path) || !programFile)
        return;
    for (std::uint16_t address : line.Breaks) {
        program.Workspace().SelectedCodeAddress = address;
        debugger.ToggleBreakpoint(orb::debug::ToggleSender::CodeWindow);
    }
    if (line.Go)
        QTimer::singleShot(0, [&debugger] { debugger.mRunGoClick(); });
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    orb::ui::InitialiseApplication();
    const CommandLine line = ParseCommandLine(app);
    orb::ui::Program program;
    if (const int status = program.Start(); status != 0)
        return status;
    // Ended before the program (and its port) when ORB exits.
    orb::emulator::SimulatorProcess simulator;
    // The search and bring-up run once the window is painted, so that each step shows.
    program.AfterShown([&] {
        if (const int status = orb::ui::StartSimulatorRun(program, simulator, line.Simulator);
            status != 0) {
            QApplication::exit(status);
            return;
        }
        LoadFromCommandLine(program, line);
    });
    return QApplication::exec();
}
