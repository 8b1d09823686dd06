// devprog: programs PIC devices through a CHIPWRITER on a parallel port, from a HEX file,
// on its text screen or unattended with /P.
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "devprog/batch_run.h"
#include "devprog/command_line.h"
#include "devprog/curses_terminal.h"
#include "devprog/port_setup.h"
#include "devprog/programmer_link.h"
#include "devprog/programmer_screen.h"
#include "devprog/session.h"

int main(int argc, char** argv) {
    using namespace devprog;
    std::setlocale(LC_ALL, "");
    std::cout << BannerText() << std::flush;

    Session session;
    if (!ParseCommandLine(session, CommandTail({argv + 1, argv + argc}))) {
        std::cout << HelpText() << std::flush;
        return 0;
    }

    SteadyClock clock;
    // Port problems are told on standard error, except while the screen owns the terminal.
    bool screenActive = false;
    PortTable ports(PortEntries(std::getenv("DEVPROG_PORTS")),
                    MakePortOpener(clock, [&screenActive](const std::string& problem) {
                        if (!screenActive)
                            std::cerr << "devprog: " << problem << std::endl;
                    }));
    ProgrammerLink link(ports, clock);
    link.FindProgrammer();

    if (!session.FileNameGiven) {
        session.Opts.BatchMode = false;
        session.Opts.ProgramOnly = false;
    }
    if (session.Opts.BatchMode) {
        int code = BatchRun(session, link, std::cout);
        std::cout << std::flush;
        return code;
    }

    std::string error;
    auto terminal = CursesTerminal::Start(error);
    if (!terminal) {
        std::cerr << "devprog: " << error << std::endl;
        return 2;
    }
    screenActive = true;
    ProgrammerScreen screen(session, link, *terminal);
    screen.Run();
    return session.ErrorCount;
}
