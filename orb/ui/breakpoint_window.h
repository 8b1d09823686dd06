// TfBreakpoints: the breakpoint list (View > Breakpoints), every breakpoint with its code
// address, label and source line from views::BreakpointRows. It follows toggles from the
// editor and the code window as the debug engine repaints it. Double click (or Enter) shows
// the row's line or code address, Delete removes one, Clear All removes them all.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "orb/core/views/breakpoint_list.h"
#include "orb/ui/virtual_list.h"

class QPushButton;

namespace orb {
class UiPort;
class SourceEditorPort;
} // namespace orb

namespace orb::app {
struct Workspace;
}

namespace orb::debug {
class Debugger;
}

namespace orb::ui {

class TfBreakpoints : public ListWindow {
    Q_OBJECT

public:
    // showCode selects an address in the code window (which is showing).
    TfBreakpoints(const app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                  SourceEditorPort& editors, debug::Debugger& debugger,
                  std::function<void(std::int32_t address)> showCode, QWidget* parent);

    VirtualList& BreakpointList() { return *list_; }
    QPushButton& ClearAllButton() { return *clearAll_; }
    // UiPort::Repaint(View::Breakpoints): the rows again from the workspace.
    void Repaint();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const app::Workspace& ws_;
    const app::SettingsStore& settings_;
    UiPort& ui_;
    SourceEditorPort& editors_;
    debug::Debugger& debugger_;
    std::function<void(std::int32_t)> showCode_;
    std::vector<views::BreakpointRow> rows_;
    VirtualList* list_;
    QPushButton* clearAll_;

    views::ListRow Row(int row) const;
    void BreakpointListDblClick(int row);
    void DeleteCurrent();
};

} // namespace orb::ui
