// TfWatch: the watch list window, one line per watch entry with its current value. Lines
// can be selected several at a time; the pop-up menu and the INS and DEL keys add and
// delete entries, the Radix items re-format them, a double click edits the register.
#pragma once

#include <functional>
#include <vector>

#include "orb/core/debug/register_edits.h"
#include "orb/core/views/watch_list.h"
#include "orb/ui/target_view_window.h"

class QListWidget;

namespace orb::ui {

class TfWatch : public TargetViewWindow {
    Q_OBJECT

public:
    TfWatch(const ViewContext& context, QWidget* parent);

    void Repaint() override;
    void SetEditDialog(debug::EditDialog dialog) { dialog_ = std::move(dialog); }
    // What "&Add" and INS do (the main window's Add Watch button).
    std::function<void()> AddWatchCommand = [] {};
    // Hides the Add Watch dialog along with the list.
    std::function<void()> HideAddWatch = [] {};

    QListWidget& List() { return *list_; }
    void mDeleteClick();
    void SetRadix(views::WatchRadix radix);
    void WatchListDblClick();

protected:
    void Prepare() override;
    void Hiding() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::size_t> SelectedRows() const;

    QListWidget* list_;
    debug::EditDialog dialog_;
    bool selectFirst_ = false;
};

} // namespace orb::ui
