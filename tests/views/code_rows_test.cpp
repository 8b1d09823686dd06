#include "orb/core/views/code_rows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::views {
namespace {

using app::Command;

struct CodeRows : ::testing::Test {
    std::unique_ptr<app::Workspace> owned = std::make_unique<app::Workspace>();
    app::Workspace& ws = *owned;
    CodeList list;

    void SetUp() override { ws.Device.ProgramTop = 0x1FF; }
};

TEST_F(CodeRows, CountAndTextFollowTheDeviceAndCore) {
    EXPECT_EQ(list.RowCount(), InitialCodeRowCount);
    list.Show(ws);
    EXPECT_EQ(list.RowCount(), 512);
    EXPECT_EQ(CodeRowText(ws, 0x1FF), "01FF XORLW    FF") << "an unloaded word, 12-bit core";
    ws.ProgramImage[0x1F].Instruction = 0xA05;
    EXPECT_EQ(CodeRowText(ws, 0x1F), "001F GOTO     005");
    ws.CoreFamily = app::CoreFamilyKind::MidRange14;
    EXPECT_EQ(CodeRowText(ws, 0x1FF), "01FF ADDLW    FF") << "an unloaded word, 14-bit core";
    ws.Device.ProgramTop = 0x1FFF;
    list.Show(ws);
    EXPECT_EQ(list.RowCount(), 8192);
}

TEST_F(CodeRows, RowColoursByBreakpointAndExecutionPoint) {
    struct Case {
        std::uint8_t Breakpoint;
        bool AtPC;
        ColourRole Colour;
    };
    const Case cases[] = {
        {0, false, ColourRole::Plain},         {1, false, ColourRole::Breakpoint},
        {0, true, ColourRole::ExecutionPoint}, {1, true, ColourRole::ExecutionBreakpoint},
        {2, false, ColourRole::Plain},         {2, true, ColourRole::ExecutionPoint},
    };
    for (const Case& c : cases) {
        ws.ProgramImage[5].Breakpoint = c.Breakpoint;
        ws.Target.ProgramCounter = c.AtPC ? 5 : 6;
        EXPECT_EQ(CodeRowColour(ws, 5), c.Colour)
            << "breakpoint " << int(c.Breakpoint) << " at PC " << c.AtPC;
    }
}

TEST_F(CodeRows, ShowPutsTheExecutionPointCurrent) {
    ws.Target.ProgramCounter = 0x30;
    ws.ProgramImage[0x30].Breakpoint = 1;
    list.Show(ws);
    EXPECT_EQ(list.CurrentRow(), 0x30);
    EXPECT_EQ(list.Row(ws, 0x30).Colour, ColourRole::ExecutionBreakpoint);
    EXPECT_EQ(list.Row(ws, 0x31).Colour, ColourRole::Plain);

    // The user moves on; a stop elsewhere brings the current row to the new PC, in green.
    list.MousePressed();
    list.Click(ws, 0x10);
    ws.Target.ProgramCounter = 0x12;
    list.ShowExecutionPoint(ws);
    EXPECT_EQ(list.CurrentRow(), 0x12);
    EXPECT_EQ(list.Row(ws, 0x12).Colour, ColourRole::ExecutionPoint);
    EXPECT_EQ(list.Row(ws, 0x30).Colour, ColourRole::Breakpoint);
}

TEST_F(CodeRows, WhileRunningNoRowHasTheExecutionPointColours) {
    ws.Target.ProgramCounter = 0x20;
    list.Show(ws);
    // Go: run control is busy and the program counter unknown.
    ws.Busy = true;
    ws.Target.ProgramCounter = -1;
    list.Repaint(ws);
    EXPECT_EQ(list.Selection(), SelectionSet::Running);
    EXPECT_EQ(list.Row(ws, 0x20).Colour, ColourRole::Plain);
    ws.ProgramImage[0x20].Breakpoint = 1;
    EXPECT_EQ(list.Row(ws, 0x20).Colour, ColourRole::Plain) << "the running set";
    for (int row = 0; row < list.RowCount(); ++row)
        ASSERT_NE(list.Row(ws, row).Colour, ColourRole::ExecutionPoint) << row;

    // Shown in that state, the current row stays and looks like any other row.
    list.Show(ws);
    EXPECT_EQ(list.CurrentRow(), 0x20);
    EXPECT_EQ(list.Row(ws, 0x20).Colour, ColourRole::Breakpoint);
}

TEST_F(CodeRows, DoubleClickedRowKeepsTheOrdinarySelectionUntilLeft) {
    ws.Target.ProgramCounter = 0x08;
    list.Show(ws);
    // Mouse press, click, and the toggle of the double click setting the flag.
    list.MousePressed();
    list.Click(ws, 0x08);
    EXPECT_EQ(ws.SelectedCodeAddress, 0x08);
    ws.ProgramImage[0x08].Breakpoint = 1;
    list.Repaint(ws);
    EXPECT_EQ(list.Row(ws, 0x08).Colour, ColourRole::Highlight);
    list.SetCurrentRow(0x09);
    EXPECT_EQ(list.Row(ws, 0x08).Colour, ColourRole::ExecutionBreakpoint);

    list.MousePressed();
    list.Click(ws, 0x0C);
    ws.ProgramImage[0x0C].Breakpoint = 1;
    list.SetCurrentRow(0x0D);
    EXPECT_EQ(list.Row(ws, 0x0C).Colour, ColourRole::Breakpoint);
    EXPECT_EQ(ws.SelectedCodeAddress, 0x0C);
}

TEST_F(CodeRows, ClicksOutsideTheRowsAreIgnored) {
    list.Show(ws);
    list.Click(ws, 0x40);
    list.Click(ws, 512);
    list.Click(ws, -1);
    EXPECT_EQ(ws.SelectedCodeAddress, 0x40);
    EXPECT_EQ(list.CurrentRow(), 0x40);
}

TEST_F(CodeRows, ActivateAndHideSetTheDebugFocus) {
    testing::RecordingUiPort ui;
    ActivateCodeWindow(ws);
    EXPECT_EQ(ws.DebugFocus, app::DebugFocusView::CodeWindow);
    ws.WindowReopenFlags.Code = true;
    ws.Commands[Command::FilePrint].Enabled = true;
    ui.Showing = {View::Watch, View::Eeprom};
    HideCodeWindow(ws, ui);
    EXPECT_EQ(ws.DebugFocus, app::DebugFocusView::Editor);
    EXPECT_FALSE(ws.WindowReopenFlags.Code);
    EXPECT_TRUE(ws.Commands[Command::FilePrint].Enabled) << "a project keeps its commands";
    EXPECT_EQ(ui.Showing, (std::set<View>{View::Watch, View::Eeprom}));
}

TEST_F(CodeRows, HidingEndsTheViewsOfAnOpenOtherProgram) {
    testing::RecordingUiPort ui;
    ws.OtherFileKind = app::OtherFile::Cod;
    for (Command c :
         {Command::FileSaveProject, Command::FileSaveProjectAs, Command::FileCloseProject,
          Command::FilePrint, Command::FileProjectInfo, Command::ViewEdit, Command::ButtonSave,
          Command::RunGo, Command::ViewCode, Command::FileOpenProject})
        ws.Commands[c].Enabled = true;
    ui.Showing = {View::Watch, View::SpecialRegisters, View::FileRegisters, View::Eeprom,
                  View::Trace};
    HideCodeWindow(ws, ui);
    for (Command c : {Command::FileSaveProject, Command::FileSaveProjectAs,
                      Command::FileCloseProject, Command::FilePrint, Command::FileProjectInfo,
                      Command::ViewEdit, Command::ButtonSave, Command::RunGo, Command::ViewCode})
        EXPECT_FALSE(ws.Commands[c].Enabled) << static_cast<int>(c);
    EXPECT_TRUE(ws.Commands[Command::FileOpenProject].Enabled);
    EXPECT_EQ(ui.CommandChanges, 1);
    EXPECT_EQ(ui.Showing, (std::set<View>{View::Eeprom, View::Trace}));
    EXPECT_EQ(ws.DebugFocus, app::DebugFocusView::Editor);
}

// View > Symbols in Code: the rows name registers and branch targets from the last build,
// the choice is kept in ORB.INI, and a file that cannot be written is said without losing it.
TEST_F(CodeRows, SymbolsInCodeNamesOperandsAndIsKept) {
    ws.CoreFamily = app::CoreFamilyKind::MidRange14;
    ws.Device.RamStart = 0x0C;
    ws.Device.RamEnd = 0x4F;
    ws.Device.Registers[0] = {"PORTB", 0x06, 0, 0xF2};
    ws.Device.Registers[1] = {"STATUS", 0x03, 0x18, 0xF2};
    ws.SymbolTable[0] = {"SUM", 0xF0, 0x0D};
    ws.LabelTable[0] = {"accumulate", 0x22};
    ws.ProgramImage[0x1F].Instruction = 0x0086; // movwf PORTB
    ws.ProgramImage[0x20].Instruction = 0x078D; // addwf SUM, F
    ws.ProgramImage[0x21].Instruction = 0x2022; // call accumulate
    ws.ProgramImage[0x22].Instruction = 0x1803; // btfsc STATUS, C
    ws.ProgramImage[0x23].Instruction = 0x00AF; // movwf 2F: no symbol there
    testing::TempDir dir;
    app::SettingsStore store((dir.Path() / "ORB.INI").string());
    testing::RecordingUiPort ui;
    const int numericColumns = CodeRowColumns(ws);
    EXPECT_EQ(CodeRowText(ws, 0x1F), "001F MOVWF    06");

    ToggleSymbolsInCode(ws, ui, store);
    EXPECT_TRUE(ws.Config.SymbolsInCode);
    EXPECT_TRUE(ws.Commands[Command::ViewSymbolsInCode].Checked);
    EXPECT_EQ(ui.CommandChanges, 1);
    EXPECT_EQ(store.ReadInt(app::KeySymbolsInCode), 1);
    EXPECT_EQ(ui.Repaints, std::vector<View>{View::Code});
    EXPECT_TRUE(ui.Statuses.empty());
    const char* rows[] = {"001F MOVWF    PORTB", "0020 ADDWF    SUM,1", "0021 CALL     accumulate",
                          "0022 BTFSC    STATUS,0", "0023 MOVWF    2F"};
    for (int a = 0x1F; a <= 0x23; ++a)
        EXPECT_EQ(CodeRowText(ws, a), rows[a - 0x1F]);
    EXPECT_GT(CodeRowColumns(ws), numericColumns);
    EXPECT_GE(CodeRowColumns(ws), static_cast<int>(CodeRowText(ws, 0x21).size()));

    ToggleSymbolsInCode(ws, ui, store);
    EXPECT_FALSE(ws.Config.SymbolsInCode);
    EXPECT_EQ(store.ReadInt(app::KeySymbolsInCode), 0);
    EXPECT_EQ(CodeRowText(ws, 0x1F), "001F MOVWF    06");

    // ORB.INI under a plain file, so never written: the setting is used, the failure said
    // in red.
    std::ofstream(dir.Path() / "plain") << "x";
    app::SettingsStore lost((dir.Path() / "plain" / "ORB.INI").string());
    ToggleSymbolsInCode(ws, ui, lost);
    EXPECT_TRUE(ws.Config.SymbolsInCode);
    ASSERT_FALSE(ui.Statuses.empty());
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_EQ(ui.Repaints.back(), View::Code);
}

} // namespace
} // namespace orb::views
