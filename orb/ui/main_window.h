// TfMain: ORB's main window, a fixed strip holding the main menu, the eleven speed buttons
// and the status panel. Each menu item and button runs the slot named after its command;
// the command model in the workspace decides what is enabled, visible and checked.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <vector>

#include "orb/core/app/command_states.h"
#include "orb/ui/window_placement.h"

class QToolButton;

namespace orb {
class UiPort;
}

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::emulator {
class Emulator;
}

namespace orb::debug {
class Debugger;
}

namespace orb::ui {

class StatusLine;

// What the main window works with; all of it outlives the window.
struct MainContext {
    app::Workspace& Ws;
    app::SettingsStore& Settings;
    UiPort& Ui;
    emulator::Emulator* Emulator = nullptr; // absent in window tests without an emulator
    // The debug engine behind the Run menu and its buttons; they do nothing without one.
    debug::Debugger* Debug = nullptr;
    // Saves the project when closing with unsaved changes answered Yes; false when it
    // could not be saved (the saver has said why), which stops the closing. Without it
    // nothing can be saved, and Yes does not close.
    std::function<bool()> SaveProject{};
    // Sends the emulator's halt command when Exit is chosen while the target runs and the
    // user does not want it kept running.
    std::function<void()> HaltEmulator{};
};

class TfMain : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int ClientHeight = 30; // the strip below the menu bar
    static constexpr int OuterWidth = 640;  // including the window frame

    explicit TfMain(const MainContext& context);

    StatusLine& Status() { return *status_; }
    // Mirrors the command model (ws.Commands) onto the menus and speed buttons.
    void ApplyCommandStates();
    // The menu item, menu (for the *Menu commands) or speed button of a command; null
    // where the command has none of that kind.
    QAction* MenuAction(app::Command command) const;
    QToolButton* SpeedButton(app::Command command) const;

    // Installs what a menu item or speed button does, for the commands that are not the
    // debug engine's or the main window's own; the program installs them.
    void SetCommandHandler(app::Command command, std::function<void()> handler);

    // A button of another window that repeats a menu item: enabled while the item is offered
    // (it and its menu enabled), as ApplyCommandStates mirrors the model.
    void FollowCommand(app::Command menu, app::Command item, QWidget* widget);

    // The main menu whose mnemonic is Alt + key (as in "&File"), or null.
    QAction* MenuForMnemonic(int key) const;

protected:
    // Alt + a menu's letter pressed in one of ORB's other windows (the editor, the views)
    // opens that menu of the main window, as the user expects of an application's menu.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr std::size_t CommandCount = static_cast<std::size_t>(app::Command::Count);

    // What a menu item or speed button does: the handler of its command, when there is one.
    void Run(app::Command command);
    // The debug engine's commands (from the context) and the main window's own: Tarnwick
    // Setup, Reset Tarnwick, Exit and About.
    void BindOwnCommands();
    // File > Exit: the question whether to keep a running target running, then the close.
    void mFileExitClick();

    MainContext ctx_;
    StatusLine* status_ = nullptr;
    std::array<QAction*, CommandCount> actions_{};
    std::array<QToolButton*, CommandCount> buttons_{};
    std::array<std::function<void()>, CommandCount> handlers_{};
    struct Follower {
        app::Command Menu;
        app::Command Item;
        QPointer<QWidget> Widget;
    };
    std::vector<Follower> followers_;

    void CreateMenus();
    QWidget* CreateStrip();
    // Keeps the window a strip: outer width OuterWidth, ClientHeight below the menu bar.
    void SnapToStrip();
    // MAIN holds the frame's left and top. The frame is placed there, kept on a screen;
    // until the window manager has framed the window its frame is not known, so the
    // placement is applied again once it is (PlaceFrame).
    void PlaceFrame();
    // PlaceFrame once the frame is there; true when placing is over.
    bool PlaceFrameOnceFramed();
    void WatchForFrame(int checksLeft);
    bool placing_ = false; // shown, and the window manager's frame not seen yet
    WindowPlacement placement_;
};

} // namespace orb::ui
