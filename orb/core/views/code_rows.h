// The code window's rows and selection colours: one row per program address, produced from
// its ProgramImage entry and one disassembly, and the state of the list that decides how its
// current row is painted (execution point, ordinary selection, running).
#pragma once

#include <cstdint>

#include "orb/core/views/list_rows.h"

namespace orb {
class UiPort;
}

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::views {

// Rows before the window is first shown.
inline constexpr int InitialCodeRowCount = 4096;

// ProgramTop + 1, at most the program image.
int CodeRowCount(const app::Workspace& ws);
// The instruction at a program address as the code window shows it: DisassembleWord of the
// entry's Instruction, with operands by symbol when the SymbolsInCode setting is on.
std::string InstructionText(const app::Workspace& ws, std::uint16_t address);
// "AAAA " + InstructionText of the row's address.
std::string CodeRowText(const app::Workspace& ws, int row);
// The width of the rows in characters that the window keeps room for: "AAAA " and the
// longest numeric instruction, "DECFSZ   7F,1"; by symbol, a register or label name of
// up to SymbolColumns characters.
inline constexpr int SymbolColumns = 16;
int CodeRowColumns(const app::Workspace& ws);
// The row's own colours: breakpoint (flag exactly 1) and execution point (ProgramCounter).
ColourRole CodeRowColour(const app::Workspace& ws, int row);

enum class SelectionSet { ExecutionPoint, Ordinary, Running };

// The code list's state besides the workspace: its row count, current row and the
// selection set its current row is painted in.
class CodeList {
public:
    int RowCount() const { return rowCount_; }
    int CurrentRow() const { return currentRow_; }
    SelectionSet Selection() const { return selection_; }

    // The row as painted: the current row in the selection colours, the others in their own.
    ListRow Row(const app::Workspace& ws, int row) const;

    // Show: row count from the device, the execution point set, the current row at the
    // program counter (kept where it was while the target runs).
    void Show(const app::Workspace& ws);
    // Run control and the target refresh after a stop: the execution point set and the
    // current row at the program counter.
    void ShowExecutionPoint(const app::Workspace& ws);
    // A repaint once run control has started the target (Busy, ProgramCounter -1) paints the
    // current row in the running set.
    void Repaint(const app::Workspace& ws);
    // A mouse button pressed in the list.
    void MousePressed() { selection_ = SelectionSet::Ordinary; }
    // A click (or the first half of a double click) made `row` current: it becomes
    // SelectedCodeAddress.
    void Click(app::Workspace& ws, int row);
    // The keyboard or a click moved the current row.
    void SetCurrentRow(int row);

private:
    int rowCount_ = InitialCodeRowCount;
    int currentRow_ = 0;
    SelectionSet selection_ = SelectionSet::ExecutionPoint;
};

// View > Symbols in Code: the setting flips and is written to ORB.INI at once (a failed write
// is reported; the new setting is used all the same), the item's check mark follows and the
// code window repaints.
void ToggleSymbolsInCode(app::Workspace& ws, UiPort& ui, app::SettingsStore& store);

// Activate: the code window steers stepping and Set PC.
void ActivateCodeWindow(app::Workspace& ws);
// Hide: a program opened with Open Other ends its debugging views with the code window
// (run commands and the project items off, register and watch windows hidden); in every
// case the editor steers again and the window is not reopened with the project.
void HideCodeWindow(app::Workspace& ws, UiPort& ui);

} // namespace orb::views
