#include "orb/ui/breakpoint_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/ui_port.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

namespace {
constexpr std::string_view PlacementKey = "BREAKS";
constexpr int RowColumns = 48; // address, label+offset, line number and the start of its text
} // namespace

TfBreakpoints::TfBreakpoints(const app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                             SourceEditorPort& editors, debug::Debugger& debugger,
                             std::function<void(std::int32_t)> showCode, QWidget* parent)
    : ListWindow(QStringLiteral("Breakpoints"), PlacementKey, settings, parent), ws_(ws),
      settings_(settings), ui_(ui), editors_(editors), debugger_(debugger),
      showCode_(std::move(showCode)),
      list_(new VirtualList([this](int row) { return Row(row); }, this)),
      clearAll_(new QPushButton(QStringLiteral("&Clear All"), this)) {
    setObjectName(QStringLiteral("fBreakpoints"));
    clearAll_->setObjectName(QStringLiteral("bClearAll"));
    clearAll_->setToolTip(QStringLiteral("Clear all breakpoints"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addStretch(1);
    buttons->addWidget(clearAll_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    resize(360, 160);
    list_->installEventFilter(this);
    connect(list_, &VirtualList::RowDoubleClicked, this, &TfBreakpoints::BreakpointListDblClick);
    connect(clearAll_, &QPushButton::clicked, this,
            [this] { debugger_.mEditClearAllBreakPointsClick(); });
}

views::ListRow TfBreakpoints::Row(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return {};
    const views::BreakpointRow& r = rows_[static_cast<std::size_t>(row)];
    const SourceEditor* editor = editors_.Editor();
    const std::string source = editor && r.Line >= 0 ? editor->LineText(r.Line) : std::string();
    return {views::BreakpointRowText(r, source),
            row == list_->CurrentRow() ? views::ColourRole::Highlight : views::ColourRole::Plain};
}

void TfBreakpoints::Repaint() {
    // A list that is not showing is made again when it is shown.
    if (!isVisible())
        return;
    rows_ = views::BreakpointRows(ws_);
    const int current = list_->CurrentRow();
    list_->SetRowCount(static_cast<int>(rows_.size()));
    if (current >= static_cast<int>(rows_.size()))
        list_->SetCurrentRow(static_cast<int>(rows_.size()) - 1);
    list_->Refresh();
}

void TfBreakpoints::showEvent(QShowEvent* event) {
    ListWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // Its key is newer than the first-run placements: until it is written the window manager
    // places the list.
    if (settings_.ReadText(PlacementKey) != app::MissingText)
        RestorePlacement();
    list_->setFont(ViewFont(ws_.Config.Font));
    list_->SetRowMetrics(QFontMetrics(list_->font()).height() + 2, RowColumns);
    Repaint();
}

void TfBreakpoints::closeEvent(QCloseEvent* event) {
    if (!isVisible())
        return;
    StorePlacement();
    ListWindow::closeEvent(event);
}

void TfBreakpoints::changeEvent(QEvent* event) {
    ListWindow::changeEvent(event);
    // The source text of a row may have been edited since the last repaint.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Repaint();
}

bool TfBreakpoints::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            DeleteCurrent();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BreakpointListDblClick(list_->CurrentRow());
            return true;
        }
    }
    return ListWindow::eventFilter(watched, event);
}

void TfBreakpoints::BreakpointListDblClick(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    const views::BreakpointRow& r = rows_[static_cast<std::size_t>(row)];
    switch (views::ShownByDoubleClick(r, ui_.IsShowing(View::Editor), ui_.IsShowing(View::Code))) {
    case views::BreakpointShows::SourceLine:
        if (SourceEditor* editor = editors_.Editor())
            editor->GoToLine(r.Line, false, true);
        break;
    case views::BreakpointShows::CodeAddress:
        if (showCode_)
            showCode_(r.Address);
        ui_.Focus(View::Code);
        break;
    case views::BreakpointShows::Nothing:
        break;
    }
}

void TfBreakpoints::DeleteCurrent() {
    const int row = list_->CurrentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // A copy: the removal repaints the list, which makes its rows again.
    const views::BreakpointRow removed = rows_[static_cast<std::size_t>(row)];
    debugger_.RemoveListedBreakpoint(removed);
}

} // namespace orb::ui
