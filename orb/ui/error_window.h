// TfError: the error list of the last build, one line of the tool's error file per row;
// a click moves the editor to the source line the row names. It also carries the build
// itself: Edit > Build, the Build button, View > Errors and the build before bring-up.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "orb/ui/window_placement.h"

class QListWidget;
class QListWidgetItem;

namespace orb {
class UiPort;
}

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::toolchain {
class ProcessRunner;
}

namespace orb::debug {
class Debugger;
}

namespace orb::ui {

class Program;

class TfError : public QWidget {
    Q_OBJECT

public:
    TfError(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui, debug::Debugger* debugger,
            QWidget* parent);
    ~TfError() override;

    // Assemble with this window's process runner; the result as Assemble gives it.
    bool Build();
    // Fills the list from the error file of the last build (caption, font, lines).
    void Reload();
    QListWidget* List() const { return list_; }

    // Saves the project before a build; false stops it. Set by whoever owns the project
    // commands; without it the build goes on with the file on disk.
    std::function<bool()> SaveProject = [] { return true; };

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc in the list cancels a build in progress, as Halt does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void ErrorListClick(QListWidgetItem* item);

private:
    app::Workspace& ws_;
    app::SettingsStore& settings_;
    UiPort& ui_;
    debug::Debugger* debugger_;
    std::unique_ptr<toolchain::ProcessRunner> runner_;
    QListWidget* list_ = nullptr;
    bool building_ = false;
    WindowPlacement placement_;
};

// Creates the error list, registers it as View::ErrorList and installs Edit > Build (and
// the Build button), View > Errors and the debug engine's build step. The build saves
// through the main window's SaveProject.
TfError* CreateErrorWindow(Program& program);

} // namespace orb::ui
