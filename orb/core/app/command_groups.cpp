#include "orb/core/app/command_groups.h"

#include <cstddef>

#include "orb/core/app/workspace.h"
#include "orb/core/ui_port.h"

namespace orb::app {

namespace {

// Groups that EnableRunCommands switches on and EnterRunningState switches off.
constexpr Command RunCommands[] = {
    Command::RunGo,
    Command::RunAnimate,
    Command::RunReset,
    Command::RunSetPC,
    Command::RunSingleStep,
    Command::RunStepOver,
    Command::RunShowExecutionPoint,
    Command::RunClearAllBreakPoints,
    Command::RunToCursor,
    Command::RunResetStopwatch,
};
constexpr Command RunButtons[] = {
    Command::ButtonGo,       Command::ButtonAnimate, Command::ButtonReset,    Command::ButtonStep,
    Command::ButtonStepOver, Command::ButtonSetPC,   Command::ButtonAddWatch, Command::ButtonBuild,
};
constexpr Command TargetViews[] = {
    Command::ViewCode,      Command::ViewSpecialRegisters, Command::ViewFileRegisters,
    Command::ViewWatchList, Command::ViewEeprom,           Command::ViewTrace,
};

template <std::size_t N>
void SetEnabled(CommandStates& commands, const Command (&which)[N], bool on) {
    for (Command c : which)
        commands[c].Enabled = on;
}

} // namespace

void EnableProjectCommands(Workspace& ws) {
    SetEnabled(ws.Commands,
               {Command::FileMenu, Command::FileNewProject, Command::FileOpenProject,
                Command::FileSaveProjectAs, Command::FileCloseProject, Command::FilePrint,
                Command::FileProjectInfo, Command::FileOpenOther, Command::FileTarnwickSetup,
                Command::EditMenu, Command::EditBuild, Command::ButtonBuild,
                // The Open button and the recent projects do what Open Project does, so
                // they follow that item.
                Command::ButtonOpen, Command::FileRecent1, Command::FileRecent2,
                Command::FileRecent3, Command::FileRecent4},
               true);
    if (ws.EmulatorFound)
        ws.Commands[Command::FileResetTarnwick].Enabled = true;
    // A project's settings, read again with it, may have changed the symbolic code setting.
    ws.Commands[Command::ViewSymbolsInCode].Checked = ws.Config.SymbolsInCode;
}

void EnableRunCommands(Workspace& ws) {
    EnableProjectCommands(ws);
    ws.Commands[Command::RunResetStopwatch].Visible = CountsCycles(ws);
    if (!ws.EmulatorFound)
        return;
    ws.Commands[Command::ViewTrace].Visible = ws.TraceAvailable && !ws.TraceSuppressed;
    ws.Commands[Command::RunMenu].Enabled = true;
    SetEnabled(ws.Commands, RunCommands, true);
    SetEnabled(ws.Commands, RunButtons, true);
    SetEnabled(ws.Commands, TargetViews, true);
    SetEnabled(ws.Commands, {Command::RunHalt, Command::ButtonHalt}, false);
}

void EnterRunningState(Workspace& ws) {
    SetEnabled(ws.Commands,
               {Command::FileNewProject, Command::FileOpenProject, Command::FileSaveProject,
                Command::FileSaveProjectAs, Command::FileCloseProject, Command::FilePrint,
                Command::FileProjectInfo, Command::FileResetTarnwick, Command::FileOpenOther,
                Command::FileTarnwickSetup, Command::EditMenu,
                // Opening another project under a running target is refused like the item.
                Command::ButtonOpen, Command::FileRecent1, Command::FileRecent2,
                Command::FileRecent3, Command::FileRecent4},
               false);
    SetEnabled(ws.Commands, RunCommands, false);
    SetEnabled(ws.Commands, RunButtons, false);
    SetEnabled(ws.Commands, TargetViews, false);
    SetEnabled(ws.Commands, {Command::FileMenu, Command::RunHalt, Command::ButtonHalt}, true);
}

bool ProgramLoaded(const Workspace& ws, const UiPort& ui) {
    return ui.IsShowing(View::Editor) || ws.OtherFileKind != OtherFile::None;
}

void DisableRunCommands(Workspace& ws) {
    SetEnabled(ws.Commands,
               {Command::RunMenu, Command::ButtonBuild, Command::ButtonGo, Command::ButtonAnimate,
                Command::ButtonReset, Command::ButtonStep, Command::ButtonStepOver,
                Command::ButtonSetPC, Command::ButtonAddWatch, Command::RunGo, Command::RunAnimate,
                Command::RunSetPC, Command::RunReset, Command::EditMenu, Command::ViewMenu},
               false);
    SetEnabled(ws.Commands, TargetViews, false);
    SetEnabled(ws.Commands, {Command::RunHalt, Command::ButtonHalt}, ws.Busy);
}

void EnableProjectCommands(Workspace& ws, UiPort& ui) {
    EnableProjectCommands(ws);
    ui.CommandsChanged();
}

void EnableRunCommands(Workspace& ws, UiPort& ui) {
    EnableRunCommands(ws);
    ui.CommandsChanged();
}

void EnterRunningState(Workspace& ws, UiPort& ui) {
    EnterRunningState(ws);
    ui.CommandsChanged();
}

void DisableRunCommands(Workspace& ws, UiPort& ui) {
    DisableRunCommands(ws);
    ui.CommandsChanged();
}

} // namespace orb::app
