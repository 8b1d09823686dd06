// TfCode: the code window, program memory disassembled one row per address with the
// breakpoint and execution point colours. Click selects the address for Set PC, double
// click toggles its breakpoint; rows and colours come from views::CodeList.
#pragma once

#include "orb/core/views/code_rows.h"
#include "orb/ui/virtual_list.h"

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

    void CodeListClick(int row);
    void CodeListDblClick(int row);
};

} // namespace orb::ui
