#include "orb/ui/code_window.h"

#include <QCloseEvent>
#include <QMenu>
#include <QShowEvent>
#include <QVBoxLayout>

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/ui/main_window.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

namespace {
constexpr std::string_view PlacementKey = "CODE";
} // namespace

TfCode::TfCode(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
               debug::Debugger& debugger, QWidget* parent)
    : ListWindow(QStringLiteral("Code"), PlacementKey, settings, parent), ws_(ws), ui_(ui),
      debugger_(debugger),
      list_(new VirtualList([this](int row) { return state_.Row(ws_, row); }, this)),
      popup_(new QMenu(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->SetRowCount(state_.RowCount());
    connect(list_, &VirtualList::MousePressed, this, [this] { state_.MousePressed(); });
    connect(list_, &VirtualList::CurrentRowChanged, this,
            [this](int row) { state_.SetCurrentRow(row); });
    connect(list_, &VirtualList::RowClicked, this, &TfCode::CodeListClick);
    connect(list_, &VirtualList::RowDoubleClicked, this, &TfCode::CodeListDblClick);
    popup_->addAction(QStringLiteral("Run to C&ursor"), this,
                      [this] { debugger_.mRunToCursorClick(debug::ToggleSender::CodeWindow); });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &TfCode::CodeListPopup);
}

void TfCode::Repaint() {
    state_.Repaint(ws_);
    // View > Symbols in Code changes the rows' width.
    if (isVisible() && columns_ != views::CodeRowColumns(ws_))
        ApplyRowMetrics();
    list_->Refresh();
}

void TfCode::ApplyRowMetrics() {
    columns_ = views::CodeRowColumns(ws_);
    list_->SetRowMetrics(2 * ws_.Config.Font, columns_);
    // The instructions stay readable whatever font stands in for Courier New.
    list_->setMinimumWidth(list_->WidthForColumns(columns_));
}

void TfCode::ShowAddress(int address) {
    if (address < 0 || address >= state_.RowCount())
        return;
    state_.Click(ws_, address);
    list_->SetCurrentRow(address);
}

void TfCode::ShowExecutionPoint() {
    state_.ShowExecutionPoint(ws_);
    list_->SetCurrentRow(state_.CurrentRow());
}

int TfCode::LineWidth(int font) {
    list_->setFont(ViewFont(font));
    return list_->WidthForColumns(views::CodeRowColumns(ws_));
}

void TfCode::FormActivate() {
    views::ActivateCodeWindow(ws_);
}

void TfCode::showEvent(QShowEvent* event) {
    ListWindow::showEvent(event);
    if (event->spontaneous())
        return;
    RestorePlacement();
    state_.Show(ws_);
    list_->setFont(ViewFont(ws_.Config.Font));
    ApplyRowMetrics();
    list_->SetRowCount(state_.RowCount());
    list_->SetCurrentRow(state_.CurrentRow());
    // The list knows its final height only once the window is laid out.
    QMetaObject::invokeMethod(
        list_, [list = list_] { list->scrollTo(list->currentIndex()); }, Qt::QueuedConnection);
}

void TfCode::closeEvent(QCloseEvent* event) {
    // Closing a window that is not showing changes nothing.
    if (!isVisible())
        return;
    views::HideCodeWindow(ws_, ui_);
    StorePlacement();
    ListWindow::closeEvent(event);
}

void TfCode::changeEvent(QEvent* event) {
    ListWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfCode::CodeListClick(int row) {
    state_.Click(ws_, row);
}

void TfCode::CodeListPopup(const QPoint& at) {
    // The row under the mouse is the one run to, as a click would select it.
    const int row = list_->indexAt(at).row();
    if (row < 0)
        return;
    state_.MousePressed();
    state_.Click(ws_, row);
    list_->SetCurrentRow(row);
    popup_->actions().constFirst()->setEnabled(
        ws_.Commands.Offered(app::Command::RunMenu, app::Command::RunToCursor));
    popup_->popup(list_->viewport()->mapToGlobal(at));
}

void TfCode::CodeListDblClick(int row) {
    state_.Click(ws_, row);
    debugger_.ToggleBreakpoint(debug::ToggleSender::CodeWindow);
}

} // namespace orb::ui
