// TfTrace: the trace list, the execution history of the trace ring after each halt, one row
// per recorded cycle from views::TraceRowText. Double click shows the row's source line in
// the editor; the pop-up menu empties the buffer and switches trace recording.
#pragma once

#include "orb/ui/virtual_list.h"

class QAction;
class QHeaderView;
class QMenu;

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

class QtUiPort;
class TfMain;

class TfTrace : public ListWindow {
    Q_OBJECT

public:
    TfTrace(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui, SourceEditorPort& editors,
            debug::Debugger& debugger, QWidget* parent);

    VirtualList& TraceList() { return *list_; }
    QHeaderView& Header() { return *header_; }
    QMenu& PopupMenu() { return *popup_; }
    QAction& ClearBuffer() { return *clearBuffer_; }
    QAction& TraceSwitch() { return *traceSwitch_; }
    // UiPort::Repaint(View::Trace): the rows of the ring, the newest current.
    void Repaint();
    // Window activation: File > Print prints the trace list.
    void FormActivate();

    // While the emulator suppresses its trace the window is not shown at all.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    app::Workspace& ws_;
    app::SettingsStore& settings_;
    UiPort& ui_;
    SourceEditorPort& editors_;
    debug::Debugger& debugger_;
    QHeaderView* header_;
    VirtualList* list_;
    QMenu* popup_;
    QAction* clearBuffer_;
    QAction* traceSwitch_;

    void TraceListDblClick(int row);
    void mClearBufferClick();
    void mTraceSwitchClick();
    // Switch caption and the italic font follow TRACEEN.
    void ShowTraceState();
};

} // namespace orb::ui
