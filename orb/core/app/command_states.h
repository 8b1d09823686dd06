// The model of every named command of the main window (menu items and speed buttons):
// enabled, visible and checked. The command-group operations change it; the Qt layer
// mirrors it onto the real menus and buttons after UiPort::CommandsChanged.
#pragma once

#include <array>
#include <cstddef>

namespace orb::app {

enum class Command : std::size_t {
    // File menu
    FileMenu,
    FileNewProject,
    FileOpenProject,
    FileSaveProject,
    FileSaveProjectAs,
    FileCloseProject,
    FileProjectInfo,
    FileOpenOther,
    FilePrint,
    FileTarnwickSetup,
    FileResetTarnwick,
    FileRecent1, // the last four projects opened, the latest first
    FileRecent2,
    FileRecent3,
    FileRecent4,
    FileExit,
    // Edit menu
    EditMenu,
    EditUndo,
    EditRedo,
    EditCut,
    EditCopy,
    EditPaste,
    EditSearch,
    EditSearchAgain,
    EditReplace,
    EditGotoLine,
    EditBuild,
    // Run menu
    RunMenu,
    RunGo,
    RunHalt,
    RunSingleStep,
    RunStepOver,
    RunShowExecutionPoint,
    RunReset,
    RunAnimate,
    RunSetPC,
    RunToCursor,
    RunResetStopwatch, // shown where the emulator counts cycles
    RunToggleBreakpoint,
    RunClearAllBreakPoints,
    // View menu
    ViewMenu,
    ViewEdit,
    ViewList,
    ViewLineNumbers,
    ViewErrors,
    ViewCode,
    ViewSpecialRegisters,
    ViewFileRegisters,
    ViewEeprom,
    ViewWatchList,
    ViewBreakpoints,
    ViewSymbolsInCode, // checked: the code window shows operands by symbol
    ViewTrace,
    // Help menu
    HelpMenu,
    HelpContents,
    HelpProblems,
    HelpTechnicalSupport,
    HelpAbout,
    // Speed buttons, left to right
    ButtonOpen,
    ButtonSave,
    ButtonBuild,
    ButtonGo,
    ButtonHalt,
    ButtonStep,
    ButtonStepOver,
    ButtonAnimate,
    ButtonSetPC,
    ButtonReset,
    ButtonAddWatch,
    Count
};

struct CommandState {
    bool Enabled = false;
    bool Visible = true;
    bool Checked = false;
};

class CommandStates {
public:
    CommandStates(); // the initial states of a fresh main window

    CommandState& operator[](Command c) { return states_[static_cast<std::size_t>(c)]; }
    const CommandState& operator[](Command c) const { return states_[static_cast<std::size_t>(c)]; }
    // The item of that menu can be chosen now: it and its menu are enabled (the pop-up menus
    // and buttons that repeat a menu item follow it so).
    bool Offered(Command menu, Command item) const {
        return (*this)[menu].Enabled && (*this)[item].Enabled && (*this)[item].Visible;
    }

private:
    std::array<CommandState, static_cast<std::size_t>(Command::Count)> states_{};
};

} // namespace orb::app
