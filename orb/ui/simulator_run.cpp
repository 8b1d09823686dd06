#include "orb/ui/simulator_run.h"

#include <QCommandLineParser>

#include "orb/core/emulator/emulator.h"
#include "orb/ui/program.h"

namespace orb::ui {

namespace {

// ORB options handed on to the simulator under the same name.
struct PassedOption {
    const char* Name;
    const char* ValueName; // null for a switch
    const char* Help;
};

constexpr PassedOption PassedOptions[] = {
    {"firmware", "M.N", "Simulator: firmware digits reported by the emulator."},
    {"family-pod", "N", "Simulator: Halvard family POD 0-3 (3 = not installed)."},
    {"member-pod", "N", "Simulator: Halvard member POD 0-15 (15 = not installed)."},
    {"no-trace", nullptr, "Simulator: Halvard without trace hardware."},
    {"trace-suppressed", nullptr, "Simulator: Halvard reports trace suppressed."},
    {"usart", "PATH", "Simulator: link PATH to a pseudo-terminal on the target's USART."},
};

const QString SimulatorOption = QStringLiteral("simulator");
const QString SimArgOption = QStringLiteral("sim-arg");

} // namespace

void AddSimulatorOptions(QCommandLineParser& parser) {
    parser.addOption({SimulatorOption,
                      QStringLiteral("Start the simulated emulator (5X, XX or HALVARD) on a "
                                     "pseudo-terminal and use it on the configured COM port."),
                      QStringLiteral("MODEL")});
    for (const PassedOption& o : PassedOptions) {
        if (o.ValueName)
            parser.addOption({QString::fromLatin1(o.Name), QString::fromLatin1(o.Help),
                              QString::fromLatin1(o.ValueName)});
        else
            parser.addOption({QString::fromLatin1(o.Name), QString::fromLatin1(o.Help)});
    }
    parser.addOption({SimArgOption,
                      QStringLiteral("Simulator: one more argument for it (repeatable)."),
                      QStringLiteral("ARG")});
}

SimulatorOptions ReadSimulatorOptions(const QCommandLineParser& parser) {
    SimulatorOptions options;
    if (!parser.isSet(SimulatorOption))
        return options;
    options.Model = parser.value(SimulatorOption).toStdString();
    for (const PassedOption& o : PassedOptions) {
        const QString name = QString::fromLatin1(o.Name);
        if (!parser.isSet(name))
            continue;
        options.Args.push_back("--" + name.toStdString());
        if (o.ValueName)
            options.Args.push_back(parser.value(name).toStdString());
    }
    for (const QString& arg : parser.values(SimArgOption))
        options.Args.push_back(arg.toStdString());
    return options;
}

int StartSimulatorRun(Program& program, const SimulatorOptions& options) {
    if (options.Model.empty())
        return 0;
    const app::Result run = program.Emulator().RunOnSimulator(options.Model, options.Args);
    if (run)
        return 0;
    program.Ui().Beep(BeepKind::Warning);
    program.Ui().MessageBox(run.Message, {}, MessageIcon::Error, MessageButtons::Ok);
    return 1;
}

} // namespace orb::ui
