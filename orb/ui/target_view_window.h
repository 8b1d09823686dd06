// The common frame of the register windows and the watch list: a top-level window over the
// main window with a system menu and a minimise button, the view font, its placement under
// an ORB.INI key restored on show and stored on hide (when its reopen flag is cleared), and
// the rebuild from the workspace that the UiPort's repaint of its View runs.
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

#include "orb/core/debug/register_edits.h"
#include "orb/ui/window_placement.h"

namespace orb {
class UiPort;
class SourceEditorPort;
} // namespace orb

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::ui {

class TfMain;
class QtUiPort;
class TfAddWatch;

// What the target views work with; all of it outlives them.
struct ViewContext {
    app::Workspace& Ws;
    app::SettingsStore& Settings;
    UiPort& Ui;
    SourceEditorPort& Editors;
    debug::Debugger& Debug;
    // The Register Modify dialog the edits open (debug::EditDialog).
    debug::EditDialog EditDialog{};
};

class TargetViewWindow : public QWidget {
    Q_OBJECT

public:
    // reopenFlag: the window's WindowReopenFlags entry, cleared when the window is hidden.
    TargetViewWindow(const ViewContext& context, std::string_view caption,
                     std::string_view placementKey, bool& reopenFlag, QWidget* parent);

    // The UiPort's repaint: rebuilds what the window shows when its values are stale.
    virtual void Repaint() = 0;

protected:
    // The window is being shown (not restored from minimised): lay it out and read what it
    // needs. The placement is applied afterwards, then Repaint runs.
    virtual void Prepare() = 0;
    // The window is about to be hidden.
    virtual void Hiding() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    ViewContext ctx_;

private:
    WindowPlacement placement_;
    bool& reopenFlag_;
};

} // namespace orb::ui
