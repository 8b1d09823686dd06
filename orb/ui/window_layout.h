// The Window menu (Tile, Cascade, Reset Layout and the open windows by title) and the layout
// for the screen ORB is on: computed by the core from the screen, the frame and the views'
// content, written under the windows' ORB.INI keys and applied to the windows showing.
#pragma once

#include <QObject>

class QMenu;

namespace orb::app {
class SettingsStore;
struct Workspace;
} // namespace orb::app

namespace orb::ui {

class QtUiPort;
class TfCode;
class TfMain;

class WindowLayout : public QObject {
    Q_OBJECT

public:
    // Adds the Window menu to main's menu bar, before Help.
    WindowLayout(const app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui, TfMain& main,
                 TfCode& code);

    // Every window's placement laid out for the main window's screen, and the windows
    // showing moved there.
    void ResetLayout();
    // A first run: lays the windows out now, and again when the first view shows with the
    // project's device known, so that its register tables are sized for that device.
    void LayOutFirstRun();
    // The views showing side by side in the room below the main window; one over another,
    // each a title bar lower.
    void Tile();
    void Cascade();

private:
    const app::Workspace& ws_;
    app::SettingsStore& settings_;
    QtUiPort& ui_;
    TfMain& main_;
    TfCode& code_;
    QMenu* menu_;
    bool devicePending_ = false;

    void FillMenu();
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace orb::ui
