// ORB's entry point: the application object, the command line, start-up and the event loop.

#include <QApplication>
#include <QCommandLineParser>

#include "orb/ui/program.h"

namespace {

// Reads ORB's command line; --help and --version are answered here and end the program.
void ParseCommandLine(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Development and debugging environment for PIC microcontrollers."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    orb::ui::InitialiseApplication();
    ParseCommandLine(app);
    orb::ui::Program program;
    if (const int status = program.Start(); status != 0)
        return status;
    return QApplication::exec();
}
