#include "orb/ui/watch_window.h"

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/ui/add_watch_dialog.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/register_grid.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

namespace {
constexpr int LineHeight = 20;
} // namespace

TfWatch::TfWatch(const ViewContext& context, TfAddWatch& addWatch, QWidget* parent)
    : TargetViewWindow(context, views::WatchCaption, views::WatchPlacementKey,
                       context.Ws.WindowReopenFlags.Watch, parent),
      addWatch_(addWatch), list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("fWatch"));
    list_->setObjectName(QStringLiteral("WatchList"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setUniformItemSizes(true);
    list_->setToolTip(ToQString(views::WatchHint));
    list_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);

    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("&Add"), this, [this] { addWatch_.AddSelected(); });
    menu->addAction(QStringLiteral("&Delete"), this, &TfWatch::mDeleteClick);
    QMenu* radix = menu->addMenu(QStringLiteral("&Radix"));
    const std::pair<const char*, views::WatchRadix> radixItems[] = {
        {"H&ex", views::WatchRadix::HexReg},
        {"&Dec", views::WatchRadix::DecReg},
        {"&Bin", views::WatchRadix::BinReg},
        {"&Value", views::WatchRadix::Value},
    };
    for (const auto& [caption, value] : radixItems)
        radix->addAction(QString::fromLatin1(caption), this, [this, r = value] { SetRadix(r); });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(list_->viewport()->mapToGlobal(at)); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &TfWatch::WatchListDblClick);
}

void TfWatch::Prepare() {
    list_->setFont(ViewFont(ctx_.Ws.Config.Font));
    if (!ctx_.Ui.IsShowing(View::FileRegisters) && !ctx_.Ui.IsShowing(View::SpecialRegisters))
        ctx_.Debug.ReadFileRegisters();
    ctx_.Ws.ValuesStale.Watch = true;
    selectFirst_ = true;
}

void TfWatch::Hiding() {
    addWatch_.hide();
}

void TfWatch::Repaint() {
    if (views::WatchCount(ctx_.Ws) == 0) {
        list_->clear();
        return;
    }
    if (!ctx_.Ws.ValuesStale.Watch)
        return;
    ctx_.Ws.ValuesStale.Watch = false;
    const std::vector<std::size_t> selected = SelectedRows();
    const int current = list_->currentRow();
    list_->clear();
    const std::vector<std::string> lines = views::WatchLines(ctx_.Ws);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(ToQString(lines[i]), list_);
        item->setSizeHint(QSize(0, LineHeight));
        if (views::WatchEntryChanged(ctx_.Ws, i))
            item->setForeground(ChangedValueColour);
    }
    // A rebuild after a stop keeps what the user had selected.
    for (std::size_t row : selected)
        if (QListWidgetItem* item = list_->item(static_cast<int>(row)))
            item->setSelected(true);
    if (current >= 0 && current < list_->count())
        list_->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    if (selectFirst_) {
        list_->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        selectFirst_ = false;
    }
}

std::vector<std::size_t> TfWatch::SelectedRows() const {
    std::vector<std::size_t> rows;
    for (const QListWidgetItem* item : list_->selectedItems())
        rows.push_back(static_cast<std::size_t>(list_->row(item)));
    return rows;
}

void TfWatch::mDeleteClick() {
    const std::vector<std::size_t> selected = SelectedRows();
    if (selected.empty())
        return;
    const auto select = views::DeleteWatches(ctx_.Ws, selected);
    ctx_.Ws.ValuesStale.Watch = true;
    list_->clearSelection();
    Repaint();
    if (select)
        list_->setCurrentRow(static_cast<int>(*select), QItemSelectionModel::ClearAndSelect);
}

void TfWatch::SetRadix(views::WatchRadix radix) {
    views::SetWatchRadix(ctx_.Ws, SelectedRows(), radix);
    ctx_.Ws.ValuesStale.Watch = true;
    Repaint();
}

void TfWatch::WatchListDblClick() {
    const int row = list_->currentRow();
    if (row >= 0)
        debug::EditWatch(ctx_.Ws, ctx_.Ui, ctx_.Debug, static_cast<std::size_t>(row),
                         ctx_.EditDialog);
}

bool TfWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
            if (!ctx_.Ws.Busy) {
                if (key == Qt::Key_Insert)
                    addWatch_.AddSelected();
                else
                    mDeleteClick();
            }
            return true;
        }
    }
    return TargetViewWindow::eventFilter(watched, event);
}

} // namespace orb::ui
