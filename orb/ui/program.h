// ORB's start-up and lifetime: the DEVICE.TBL checks, the shared workspace, ORB.INI and the
// windows in their creation order. Everything Start creates lives until the Program is
// destroyed; windows are shown and hidden, never created again. This is the one place
// where the windows and the core are wired together: the Install* functions below make
// each window with what it uses, register its view and install its menu commands (the
// window tests call them on windows of their own).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "orb/core/app/result.h"
#include "orb/core/link/clock.h"
#include "orb/ui/qt_ui_port.h"

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::link {
class Link;
}

namespace orb::emulator {
class Emulator;
class SimulatedEmulatorPort;
} // namespace orb::emulator

namespace orb::debug {
class Debugger;
}

namespace orb::project {
class Project;
}

namespace orb::toolchain {
class Builder;
}

namespace orb::ui {

class TfMain;
class TfAddWatch;
class TfCode;
class WindowLayout;

// The application's title, version and icon; called once, right after the QApplication.
void InitialiseApplication();

// The fatal DEVICE.TBL checks of start-up. When the table is missing or not current: a
// warning beep and the error box through ui, and the exit status is returned; 0 when ORB
// may go on.
int CheckDeviceTableAtStart(std::string_view programDir, UiPort& ui);

// What the command line opens, known before the windows are built.
struct FirstOpen {
    std::string File;   // a project source or a COD, HEX or OBJ file; empty for none
    std::string Device; // a program file's device for this run (empty: the DEVICE setting)
};

// The code window (View::Code, the execution point), View > Code and View > Symbols in Code.
TfCode& InstallCodeWindow(app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                          debug::Debugger& debugger, TfMain& main);
// The breakpoint list (View::Breakpoints) and View > Breakpoints; its double click shows an
// address in code.
void InstallBreakpointWindow(const app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                             debug::Debugger& debugger, TfMain& main, TfCode& code);
// The trace list (View::Trace) and View > Trace.
void InstallTraceWindow(app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                        debug::Debugger& debugger, TfMain& main);
// The Goto Label list (View::GotoLabel and its label count).
void InstallGotoLabelWindow(const app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                            TfMain& main);
// The Register Modify dialog, the Add Watch dialog, the watch list, the special registers,
// the file registers and the EEPROM window (in that order) with their views, the View menu
// items and the Add Watch button. The Add Watch dialog is returned for the editor's Add
// Watch Selected.
TfAddWatch& InstallTargetViews(app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                               debug::Debugger& debugger, TfMain& main);
// The Project Information dialog (View::ProjectInfo, the project's ShowProjectInfo) and the
// File menu's project commands (New, Open, Open Other, Save, Save As, Close, Project Info).
void InstallProjectCommands(app::Workspace& ws, QtUiPort& ui, app::SettingsStore& store,
                            project::Project& project, debug::Debugger& debugger, TfMain& main);

class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Runs start-up up to the shown main window. 0 when ORB is ready for its event loop,
    // else the exit status (the reason has been shown to the user). When the first file's
    // emulator is a simulated port's, its simulator is started while the windows are
    // built, so that the first search finds it ready.
    int Start(const FirstOpen& first = {});

    // Runs step from the event loop once the main window is on the screen (exposed), so
    // that what step shows - the status texts of a search or bring-up - is seen as it
    // happens. Call after a successful Start, before the event loop.
    void AfterShown(std::function<void()> step);

    // The end of start-up, once the command line's file is open: a report of ORB.INI from
    // start-up is shown again (after the search's own status, beside its reason when no
    // emulator was found), and what the status line then shows is held until the user
    // does something, so that the editor's activation does not replace it.
    void FinishStartup();

    // Valid after a successful Start.
    TfMain& Main() { return *main_; }
    app::Workspace& Workspace() { return *ws_; }
    QtUiPort& Ui() { return ui_; }
    link::Link& Link() { return *link_; }
    emulator::Emulator& Emulator() { return *emulator_; }
    link::Clock& Clock() { return clock_; }
    // The link's port, which serves the simulated ports (COMDEVn=sim).
    emulator::SimulatedEmulatorPort& SimulatedPort() { return *simulatedPort_; }
    debug::Debugger& Debug() { return *debugger_; }
    app::SettingsStore& Settings() { return *settings_; }
    project::Project& Project() { return *project_; }

private:
    QtUiPort ui_;
    std::unique_ptr<app::Workspace> ws_;
    std::unique_ptr<app::SettingsStore> settings_;
    link::SteadyClock clock_;
    std::unique_ptr<link::Link> link_; // the emulator's serial link, closed after the windows
    emulator::SimulatedEmulatorPort* simulatedPort_ = nullptr; // the link's port
    std::unique_ptr<emulator::Emulator> emulator_;
    std::unique_ptr<debug::Debugger> debugger_;
    std::unique_ptr<project::Project> project_; // the project commands, beside the debugger
    std::unique_ptr<toolchain::Builder> builder_;
    std::unique_ptr<TfMain> main_;
    TfAddWatch* addWatch_ = nullptr; // owned by the main window
    WindowLayout* layout_ = nullptr; // owned by the main window
    // No window placement in ORB.INI yet: the windows are laid out for the screen.
    bool firstLayout_ = false;

    // The windows in their creation order; false (reported) when the main window cannot
    // be made because ProgramDir cannot be entered.
    bool CreateWindows(std::string_view programDir, const FirstOpen& first);
    bool CreateMainWindow(std::string_view programDir, const FirstOpen& first);
    // Starts the simulator the first search will need (for the port, model and device
    // that ORB.INI and the first file's project file choose), when that is a simulated
    // port's; not waited for.
    void PrestartSimulator(const FirstOpen& first);
    void RunWhenExposed(std::function<void()> step, int checksLeft);
    // A failure to write ORB.INI during start-up, shown once the main window is up.
    app::Result settingsWrite_;
};

} // namespace orb::ui
