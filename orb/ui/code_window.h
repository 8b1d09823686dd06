// TfCode: the code window, program memory disassembled one row per address with the
// breakpoint and execution point colours. Click selects the address for Set PC, double
// click toggles its breakpoint, the pop-up menu runs to the row; rows and colours come from
// views::CodeList.
#pragma once

#include "orb/core/views/code_rows.h"
#include "orb/ui/virtual_list.h"

class QMenu;

namespace orb {
class UiPort;
}

namespace orb::app {
struct Workspace;
}

namespace orb::debug {
class Debugger;
}

namespace orb::ui {

class QtUiPort;
class TfMain;

class TfCode : public ListWindow {
    Q_OBJECT

public:
    TfCode(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui, debug::Debugger& debugger,
           QWidget* parent);

    VirtualList& CodeList() { return *list_; }
    // UiPort::Repaint(View::Code): the row colours follow the breakpoint flags.
    void Repaint();
    // UiPort::ShowExecutionPoint: the row of ProgramCounter current and in view.
    void ShowExecutionPoint();
    // The width of the list that shows the widest line at font size font.
    int LineWidth(int font);
    // Window activation: the code window steers stepping and Set PC.
    void FormActivate();
    // Selects the address's row and scrolls it into view (the breakpoint list's double click).
    void ShowAddress(int address);
    // The pop-up menu: Run to Cursor.
    QMenu& PopupMenu() { return *popup_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    app::Workspace& ws_;
    UiPort& ui_;
    debug::Debugger& debugger_;
    views::CodeList state_;
    VirtualList* list_;
    QMenu* popup_;
    int columns_ = 0; // the row width the list has room for

    void CodeListClick(int row);
    void CodeListDblClick(int row);
    void CodeListPopup(const QPoint& at);
    // The row width of the setting in force, and the window's minimum width for it.
    void ApplyRowMetrics();
};

} // namespace orb::ui
