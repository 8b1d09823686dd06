// ORB's entry point: the application object, the command line, start-up and the event loop.

#include <QApplication>

#include "orb/ui/command_line.h"
#include "orb/ui/program.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    orb::ui::InitialiseApplication();
    const orb::ui::CommandLine line = orb::ui::ParseCommandLine(app);
    orb::ui::Program program;
    if (const int status = program.Start(orb::ui::FirstOpenOf(line)); status != 0)
        return status;
    orb::ui::RunCommandLine(program, line);
    return QApplication::exec();
}
