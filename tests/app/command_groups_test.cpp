#include "orb/core/app/command_groups.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "orb/core/app/workspace.h"
#include "tests/support/recording_ui_port.h"

namespace orb::app {
namespace {

using Set = std::set<Command>;

// The menu a command sits in (itself for a menu or a speed button).
Command MenuOf(Command c) {
    auto in = [c](Command first, Command last) { return c >= first && c <= last; };
    if (in(Command::FileMenu, Command::FileExit))
        return Command::FileMenu;
    if (in(Command::EditMenu, Command::EditBuild))
        return Command::EditMenu;
    if (in(Command::RunMenu, Command::RunClearAllBreakPoints))
        return Command::RunMenu;
    if (in(Command::ViewMenu, Command::ViewTrace))
        return Command::ViewMenu;
    if (in(Command::HelpMenu, Command::HelpAbout))
        return Command::HelpMenu;
    return c;
}

bool IsMenu(Command c) {
    return c == Command::FileMenu || c == Command::EditMenu || c == Command::RunMenu ||
           c == Command::ViewMenu || c == Command::HelpMenu;
}

// The items and buttons a user can choose: enabled, visible and, for an item, in an
// enabled menu.
Set Usable(const CommandStates& states) {
    Set usable;
    for (std::size_t i = 0; i < static_cast<std::size_t>(Command::Count); ++i) {
        auto c = static_cast<Command>(i);
        if (IsMenu(c) || !states[c].Enabled || !states[c].Visible)
            continue;
        if (MenuOf(c) != c && !states[MenuOf(c)].Enabled)
            continue;
        usable.insert(c);
    }
    return usable;
}

Set Union(Set a, const Set& b) {
    a.insert(b.begin(), b.end());
    return a;
}

const Set NoProject = {Command::FileNewProject,    Command::FileOpenProject, Command::FileOpenOther,
                       Command::FileTarnwickSetup, Command::FileExit,        Command::HelpContents,
                       Command::HelpProblems,      Command::HelpAbout,       Command::ButtonOpen};

const Set ProjectCommands = {
    Command::FileSaveProjectAs, Command::FileCloseProject, Command::FilePrint,
    Command::FileProjectInfo,   Command::EditUndo,         Command::EditRedo,
    Command::EditCut,           Command::EditCopy,         Command::EditPaste,
    Command::EditSearch,        Command::EditSearchAgain,  Command::EditReplace,
    Command::EditGotoLine,      Command::EditBuild,        Command::ButtonBuild};

const Set RunCommands = {Command::FileResetTarnwick,
                         Command::RunGo,
                         Command::RunSingleStep,
                         Command::RunStepOver,
                         Command::RunShowExecutionPoint,
                         Command::RunReset,
                         Command::RunAnimate,
                         Command::RunSetPC,
                         Command::RunToggleBreakpoint,
                         Command::RunClearAllBreakPoints,
                         Command::RunToCursor,
                         Command::RunResetStopwatch,
                         Command::ButtonGo,
                         Command::ButtonStep,
                         Command::ButtonStepOver,
                         Command::ButtonAnimate,
                         Command::ButtonSetPC,
                         Command::ButtonReset,
                         Command::ButtonAddWatch};

const Set TargetViews = {Command::ViewCode,          Command::ViewSpecialRegisters,
                         Command::ViewFileRegisters, Command::ViewEeprom,
                         Command::ViewWatchList,     Command::ViewTrace};

class CommandGroupsTest : public ::testing::Test {
protected:
    std::unique_ptr<Workspace> Ws = std::make_unique<Workspace>();
    orb::testing::RecordingUiPort Ui;
};

TEST_F(CommandGroupsTest, NoProjectOffersOnlyTheStartingCommands) {
    EXPECT_EQ(Usable(Ws->Commands), NoProject);
    EXPECT_FALSE(Ws->Commands[Command::RunHalt].Enabled);
    EXPECT_FALSE(Ws->Commands[Command::ViewTrace].Visible);
    EXPECT_TRUE(Ws->Commands[Command::HelpContents].Visible);
    EXPECT_TRUE(Ws->Commands[Command::HelpProblems].Visible);
    EXPECT_FALSE(Ws->Commands[Command::HelpTechnicalSupport].Visible);
    for (Command c : {Command::ButtonSave, Command::ButtonBuild, Command::ButtonGo,
                      Command::ButtonHalt, Command::ButtonAddWatch})
        EXPECT_FALSE(Ws->Commands[c].Enabled);
}

TEST_F(CommandGroupsTest, AProjectWithoutEmulatorAddsTheProjectCommands) {
    EnableRunCommands(*Ws, Ui); // without an emulator this is EnableProjectCommands
    EXPECT_EQ(Usable(Ws->Commands), Union(NoProject, ProjectCommands));
    EXPECT_EQ(Ui.CommandChanges, 1);
}

TEST_F(CommandGroupsTest, AProjectWithEmulatorAddsRunCommandsAndViews) {
    Ws->EmulatorFound = true;
    Ws->TraceAvailable = true;
    Ws->Device.EepromSize = 63;
    Ws->Commands[Command::ViewEeprom].Visible = true;
    EnableRunCommands(*Ws);
    EXPECT_EQ(Usable(Ws->Commands), Union(Union(NoProject, ProjectCommands), RunCommands));
    for (Command c : TargetViews)
        EXPECT_TRUE(Ws->Commands[c].Enabled);
    EXPECT_TRUE(Ws->Commands[Command::ViewTrace].Visible);
    EXPECT_FALSE(Ws->Commands[Command::ViewMenu].Enabled) << "the editor opens the View menu";

    // Trace hardware that the emulator blocks hides the item again; the emulator still
    // counts the cycles, so the stopwatch stays.
    Ws->TraceSuppressed = true;
    EnableRunCommands(*Ws);
    EXPECT_FALSE(Ws->Commands[Command::ViewTrace].Visible);
    EXPECT_TRUE(Ws->Commands[Command::RunResetStopwatch].Visible);
    // An emulator without trace hardware counts no cycles.
    Ws->TraceAvailable = false;
    EnableRunCommands(*Ws);
    EXPECT_FALSE(Ws->Commands[Command::RunResetStopwatch].Visible);
    EXPECT_TRUE(Ws->Commands[Command::RunToCursor].Enabled);
}

TEST_F(CommandGroupsTest, SymbolsInCodeIsCheckedAsTheSettingIs) {
    EXPECT_FALSE(Ws->Commands[Command::ViewSymbolsInCode].Checked);
    Ws->Config.SymbolsInCode = true; // a project's settings read again
    EnableProjectCommands(*Ws);
    EXPECT_TRUE(Ws->Commands[Command::ViewSymbolsInCode].Checked);
}

TEST_F(CommandGroupsTest, RunningLeavesOnlyHaltExitAndTheRunMenu) {
    Ws->EmulatorFound = true;
    EnableRunCommands(*Ws);
    Ws->Commands[Command::ViewMenu].Enabled = true;
    Ws->Commands[Command::FileSaveProject].Enabled = true;
    EnterRunningState(*Ws, Ui);
    // The breakpoint list and the code window's display setting never touch the target.
    EXPECT_EQ(
        Usable(Ws->Commands),
        (Set{Command::FileExit, Command::HelpContents, Command::HelpProblems, Command::HelpAbout,
             Command::RunHalt, Command::ButtonHalt, Command::RunToggleBreakpoint,
             Command::ViewBreakpoints, Command::ViewSymbolsInCode}));
    EXPECT_EQ(Ui.CommandChanges, 1);

    // The run ends: everything comes back, Halt goes.
    EnableRunCommands(*Ws);
    EXPECT_TRUE(Ws->Commands[Command::ButtonOpen].Enabled);
    EXPECT_TRUE(Ws->Commands[Command::RunGo].Enabled);
    EXPECT_FALSE(Ws->Commands[Command::RunHalt].Enabled);
    EXPECT_FALSE(Ws->Commands[Command::ButtonHalt].Enabled);
}

TEST_F(CommandGroupsTest, ClosingTakesAwayRunEditAndViewMenus) {
    Ws->EmulatorFound = true;
    EnableRunCommands(*Ws);
    Ws->Commands[Command::ViewMenu].Enabled = true;
    DisableRunCommands(*Ws);
    Set usable = Usable(Ws->Commands);
    for (Command c :
         {Command::RunGo, Command::EditBuild, Command::ViewCode, Command::ButtonGo,
          Command::ButtonBuild, Command::ButtonAddWatch, Command::RunHalt, Command::ButtonHalt})
        EXPECT_EQ(usable.count(c), 0u) << static_cast<int>(c);
    for (Command c : {Command::FileNewProject, Command::FileOpenProject, Command::ButtonOpen})
        EXPECT_EQ(usable.count(c), 1u) << static_cast<int>(c);

    // While the target still runs, Halt stays available.
    Ws->Busy = true;
    DisableRunCommands(*Ws, Ui);
    EXPECT_TRUE(Ws->Commands[Command::RunHalt].Enabled);
    EXPECT_TRUE(Ws->Commands[Command::ButtonHalt].Enabled);
    EXPECT_EQ(Ui.CommandChanges, 1);
}

TEST_F(CommandGroupsTest, ResetTarnwickNeedsAnEmulator) {
    EnableProjectCommands(*Ws);
    EXPECT_FALSE(Ws->Commands[Command::FileResetTarnwick].Enabled);
    Ws->EmulatorFound = true;
    EnableProjectCommands(*Ws, Ui);
    EXPECT_TRUE(Ws->Commands[Command::FileResetTarnwick].Enabled);
    EXPECT_FALSE(Ws->Commands[Command::RunMenu].Enabled);
}

} // namespace
} // namespace orb::app
