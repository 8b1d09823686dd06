// TfError: the error list of the last build, one line of the tool's error file per row;
// a click moves the editor to the source line the row names. The build itself is the
// program's toolchain::Builder.
#pragma once

#include <QWidget>

#include "orb/ui/window_placement.h"

class QListWidget;
class QListWidgetItem;

namespace orb {
class UiPort;
class SourceEditorPort;
} // namespace orb

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::ui {

class TfError : public QWidget {
    Q_OBJECT

public:
    TfError(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui, SourceEditorPort& editors,
            QWidget* parent);

    // Fills the list from the error file of the last build (caption, font, lines).
    void Reload();
    QListWidget* List() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc in the list cancels a build in progress, as Halt does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void ErrorListClick(QListWidgetItem* item);

private:
    app::Workspace& ws_;
    UiPort& ui_;
    SourceEditorPort& editors_;
    QListWidget* list_ = nullptr;
    WindowPlacement placement_;
};

} // namespace orb::ui
