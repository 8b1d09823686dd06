#include "orb/ui/command_line.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "orb/core/app/device_table.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/debug/open_program.h"
#include "orb/core/project/project.h"
#include "orb/ui/program.h"

namespace orb::ui {

namespace {

const QString LoadOption = QStringLiteral("load");
const QString BreakOption = QStringLiteral("break");
const QString GoOption = QStringLiteral("go");
const QString DeviceOption = QStringLiteral("device");

// FILE, --break and --go: a source opens as its project, a program file loads as File >
// Open Other would, its breakpoints set as from the code window, and Go chosen once the
// event loop runs.
void LoadFromCommandLine(Program& program, const CommandLine& line) {
    if (line.Load.isEmpty())
        return;
    debug::Debugger& debugger = program.Debug();
    const std::string path = line.Load.toStdString();
    const bool programFile = debug::OtherFileKindOf(path) != app::OtherFile::None;
    if (!program.Project().OpenFromCommandLine(path) || !programFile)
        return;
    for (std::uint16_t address : line.Breaks) {
        program.Workspace().SelectedCodeAddress = address;
        debugger.ToggleBreakpoint(debug::ToggleSender::CodeWindow);
    }
    if (line.Go)
        QTimer::singleShot(0, [&debugger] { debugger.mRunGoClick(); });
}

} // namespace

CommandLine ParseCommandLine(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Development and debugging environment for PIC microcontrollers."));
    parser.addHelpOption();
    parser.addVersionOption();
    AddSimulatorOptions(parser);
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
    line.Simulator = ReadSimulatorOptions(parser);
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
        const app::HexValue address = app::ParseHex(text.toStdString());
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

FirstOpen FirstOpenOf(const CommandLine& line) {
    return {line.Load.toStdString(), line.Device.toStdString()};
}

void RunCommandLine(Program& program, const CommandLine& line) {
    // The search and bring-up run once the window is painted, so that each step shows.
    program.AfterShown([&program, line] {
        if (const int status = StartSimulatorRun(program, line.Simulator); status != 0) {
            QApplication::exit(status);
            return;
        }
        LoadFromCommandLine(program, line);
        program.FinishStartup();
    });
}

} // namespace orb::ui
