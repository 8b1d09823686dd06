#include "orb/ui/code_window.h"

#include <QCloseEvent>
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
constexpr int CodeRowColumns = 18; // "AAAA " and the longest disassembly, "DECFSZ   7F,1"
} // namespace

TfCode::TfCode(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
               debug::Debugger& debugger, QWidget* parent)
    : ListWindow(QStringLiteral("Code"), PlacementKey, settings, parent), ws_(ws), ui_(ui),
      debugger_(debugger),
      list_(new VirtualList([this](int row) { return state_.Row(ws_, row); }, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->SetRowCount(state_.RowCount());
    connect(list_, &VirtualList::MousePressed, this, [this] { state_.MousePressed(); });
    connect(list_, &VirtualList::CurrentRowChanged, this,
            [this](int row) { state_.SetCurrentRow(row); });
    connect(list_, &VirtualList::RowClicked, this, &TfCode::CodeListClick);
    connect(list_, &VirtualList::RowDoubleClicked, this, &TfCode::CodeListDblClick);
}

void TfCode::Repaint() {
    state_.Repaint(ws_);
    list_->Refresh();
}

void TfCode::ShowExecutionPoint() {
    state_.ShowExecutionPoint(ws_);
    list_->SetCurrentRow(state_.CurrentRow());
}

int TfCode::LineWidth(int font) {
    list_->setFont(ViewFont(font));
    return list_->WidthForColumns(CodeRowColumns);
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
    const int font = ws_.Config.Font;
    list_->setFont(ViewFont(font));
    list_->SetRowMetrics(2 * font, CodeRowColumns);
    // The instructions stay readable whatever font stands in for Courier New.
    list_->setMinimumWidth(list_->WidthForColumns(CodeRowColumns));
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

void TfCode::CodeListDblClick(int row) {
    state_.Click(ws_, row);
    debugger_.ToggleBreakpoint(debug::ToggleSender::CodeWindow);
}

} // namespace orb::ui
