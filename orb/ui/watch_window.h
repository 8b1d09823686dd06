// TfWatch: the watch list window, one line per watch entry with its current value. Lines
// can be selected several at a time; the pop-up menu and the INS and DEL keys add and
// delete entries, the Radix items re-format them, a double click edits the register.
#pragma once

#include <vector>

#include "orb/core/debug/register_edits.h"
#include "orb/core/views/watch_list.h"
#include "orb/ui/target_view_window.h"

class QListWidget;

namespace orb::ui {

class TfWatch : public TargetViewWindow {
    Q_OBJECT

public:
    // addWatch: what "&Add" and INS open (the main window's Add Watch button); it is
    // hidden along with the list.
    TfWatch(const ViewContext& context, TfAddWatch& addWatch, QWidget* parent);

    void Repaint() override;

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

    TfAddWatch& addWatch_;
    QListWidget* list_;
    bool selectFirst_ = false;
};

} // namespace orb::ui
