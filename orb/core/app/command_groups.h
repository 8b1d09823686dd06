// The four operations that switch whole groups of main-window commands on and off as
// ORB's state changes (project open, emulator found, target running, project closed).
// They change ws.Commands; the UiPort forms also call ui.CommandsChanged() afterwards.
#pragma once

namespace orb {
class UiPort;
}

namespace orb::app {

struct Workspace;

// Project commands on (File items, Edit menu, Build); Reset Tarnwick only with an emulator.
void EnableProjectCommands(Workspace& ws);
void EnableProjectCommands(Workspace& ws, UiPort& ui);

// EnableProjectCommands, then with an emulator the Run menu, run buttons and views on,
// Halt off, and the Trace item visible when trace hardware is present and not blocked.
void EnableRunCommands(Workspace& ws);
void EnableRunCommands(Workspace& ws, UiPort& ui);

// While building or running: everything but the File menu, Exit, the Run menu and Halt off.
void EnterRunningState(Workspace& ws);
void EnterRunningState(Workspace& ws, UiPort& ui);

// Whether a program is there to run: a project's editor is showing, or a program was opened
// without its source (Open Other, or loaded from the command line). Recovery from a lost
// emulator gives the run commands back exactly then.
bool ProgramLoaded(const Workspace& ws, const UiPort& ui);

// After the project closes: Run, Edit and View menus and the run commands off; Halt on
// exactly while ws.Busy.
void DisableRunCommands(Workspace& ws);
void DisableRunCommands(Workspace& ws, UiPort& ui);

} // namespace orb::app
