// TfAddWatch: the non-modal Add Watch dialog (a symbol combo refilled from the symbol
// table on every show, the radix group, Add and Close), and the main window's Add Watch
// button, which adds the editor's selection when there is one and opens the dialog
// otherwise.
#pragma once

#include <QWidget>

#include "orb/core/views/watch_list.h"
#include "orb/ui/target_view_window.h"

class QButtonGroup;
class QComboBox;

namespace orb::ui {

class TfAddWatch : public QWidget {
    Q_OBJECT

public:
    TfAddWatch(const ViewContext& context, QWidget* parent);

    // The Add Watch button (bAddWatchClick), the watch list's INS and "&Add", and the
    // editor's Add Watch Selected: the emulator made ready, then the editor's selection
    // added, or else the watch list and this dialog shown.
    void AddSelected();
    // "&Add" or Enter in the combo.
    void AddBtnClick();
    void CloseBtnClick();

    QComboBox& Symbol() { return *symbol_; }
    views::WatchRadix Radix() const { return radix_; }
    void SetRadix(views::WatchRadix radix);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Close, Escape and the window's close button alike.
    void closeEvent(QCloseEvent* event) override;

private:
    ViewContext ctx_;
    QComboBox* symbol_;
    QButtonGroup* radixGroup_;
    views::WatchRadix radix_ = views::WatchRadix::Default;
};

} // namespace orb::ui
