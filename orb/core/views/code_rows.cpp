#include "orb/core/views/code_rows.h"

#include <cstdio>

#include "orb/core/app/command_groups.h"
#include "orb/core/app/settings_report.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/ui_port.h"
#include "orb/core/views/disassembler.h"
#include "orb/core/views/operand_names.h"

namespace orb::views {

namespace {

bool IsAddress(const app::Workspace& ws, std::int32_t address) {
    return address >= 0 && address < CodeRowCount(ws);
}

// A breakpoint of the user's (Run to Cursor's stop point is none).
bool BreakpointAt(const app::Workspace& ws, std::int32_t address) {
    return IsAddress(ws, address) && address != ws.CursorStopAddress &&
           ws.ProgramImage[static_cast<std::size_t>(address)].Breakpoint == 1;
}

} // namespace

int CodeRowCount(const app::Workspace& ws) {
    const auto rows = static_cast<std::size_t>(ws.Device.ProgramTop) + 1;
    return static_cast<int>(rows < app::ProgramImageSize ? rows : app::ProgramImageSize);
}

std::string InstructionText(const app::Workspace& ws, std::uint16_t address) {
    const app::ProgramWord& word = ws.ProgramImage[address];
    if (ws.Config.SymbolsInCode)
        return DisassembleWord(ws.CoreFamily, word.Instruction, address, SymbolOperandNames(ws));
    return DisassembleWord(ws.CoreFamily, word.Instruction);
}

std::string CodeRowText(const app::Workspace& ws, int row) {
    char address[8];
    std::snprintf(address, sizeof address, "%04X ", static_cast<unsigned>(row) & 0xFFFF);
    return address + InstructionText(ws, static_cast<std::uint16_t>(row));
}

int CodeRowColumns(const app::Workspace& ws) {
    constexpr int numeric = 18;
    constexpr int symbolic = 5 + 9 + SymbolColumns + 2; // and ",1" after a register
    return ws.Config.SymbolsInCode ? symbolic : numeric;
}

ColourRole CodeRowColour(const app::Workspace& ws, int row) {
    const bool breakpoint = BreakpointAt(ws, row);
    if (row == ws.Target.ProgramCounter)
        return breakpoint ? ColourRole::ExecutionBreakpoint : ColourRole::ExecutionPoint;
    return breakpoint ? ColourRole::Breakpoint : ColourRole::Plain;
}

ListRow CodeList::Row(const app::Workspace& ws, int row) const {
    ListRow painted{CodeRowText(ws, row), CodeRowColour(ws, row)};
    if (row != currentRow_)
        return painted;
    switch (selection_) {
    case SelectionSet::ExecutionPoint:
        // Without an execution point (the target runs) the current row looks like any other.
        if (IsAddress(ws, ws.Target.ProgramCounter))
            painted.Colour = BreakpointAt(ws, ws.Target.ProgramCounter)
                                 ? ColourRole::ExecutionBreakpoint
                                 : ColourRole::ExecutionPoint;
        break;
    case SelectionSet::Ordinary:
        painted.Colour = ColourRole::Highlight;
        break;
    case SelectionSet::Running:
        painted.Colour = ColourRole::Plain;
        break;
    }
    return painted;
}

void CodeList::Show(const app::Workspace& ws) {
    rowCount_ = CodeRowCount(ws);
    ShowExecutionPoint(ws);
    if (currentRow_ >= rowCount_)
        currentRow_ = rowCount_ - 1;
}

void CodeList::ShowExecutionPoint(const app::Workspace& ws) {
    selection_ = SelectionSet::ExecutionPoint;
    if (IsAddress(ws, ws.Target.ProgramCounter))
        currentRow_ = ws.Target.ProgramCounter;
}

void CodeList::Repaint(const app::Workspace& ws) {
    if (ws.Busy && ws.Target.ProgramCounter == -1)
        selection_ = SelectionSet::Running;
}

void CodeList::Click(app::Workspace& ws, int row) {
    SetCurrentRow(row);
    ws.SelectedCodeAddress = currentRow_;
}

void CodeList::SetCurrentRow(int row) {
    if (row >= 0 && row < rowCount_)
        currentRow_ = row;
}

void ActivateCodeWindow(app::Workspace& ws) {
    ws.DebugFocus = app::DebugFocusView::CodeWindow;
}

void ToggleSymbolsInCode(app::Workspace& ws, UiPort& ui, app::SettingsStore& store) {
    ws.Config.SymbolsInCode = !ws.Config.SymbolsInCode;
    ws.Commands[app::Command::ViewSymbolsInCode].Checked = ws.Config.SymbolsInCode;
    ui.CommandsChanged();
    app::ReportSettingsWrite(
        ui, store.WriteText(app::KeySymbolsInCode, ws.Config.SymbolsInCode ? "1" : "0"));
    ui.Repaint(View::Code);
}

void HideCodeWindow(app::Workspace& ws, UiPort& ui) {
    if (ws.OtherFileKind != app::OtherFile::None) {
        app::DisableRunCommands(ws);
        using app::Command;
        for (Command c :
             {Command::FileSaveProject, Command::FileSaveProjectAs, Command::FileCloseProject,
              Command::FilePrint, Command::FileProjectInfo, Command::ViewEdit, Command::ButtonSave})
            ws.Commands[c].Enabled = false;
        ui.CommandsChanged();
        for (View view :
             {View::SpecialRegisters, View::FileRegisters, View::Watch, View::Breakpoints})
            if (ui.IsShowing(view))
                ui.Hide(view);
    }
    ws.DebugFocus = app::DebugFocusView::Editor;
    ws.WindowReopenFlags.Code = false;
}

} // namespace orb::views
