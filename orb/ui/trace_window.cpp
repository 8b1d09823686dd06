#include "orb/ui/trace_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/views/trace_rows.h"
#include "orb/ui/main_window.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

namespace {

constexpr std::string_view PlacementKey = "TRACE";
struct Column {
    const char* Caption;
    int Width; // 0: the rest of the window
};
constexpr Column Columns[] = {{"Buffer", 67}, {"PC", 68}, {"External", 111}, {"Source Line", 0}};
// " 0000 | 0000 | 00000000 | " and the longest source text shown.
constexpr int TraceRowColumns = 26 + static_cast<int>(views::MaxTraceSourceText);

} // namespace

TfTrace::TfTrace(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                 SourceEditorPort& editors, debug::Debugger& debugger, QWidget* parent)
    : ListWindow(QStringLiteral("Trace List"), PlacementKey, settings, parent), ws_(ws),
      settings_(settings), ui_(ui), editors_(editors), debugger_(debugger),
      header_(new QHeaderView(Qt::Horizontal, this)),
      list_(new VirtualList(
          [this](int row) {
              return views::ListRow{views::TraceRowText(ws_, editors_.Editor(), row),
                                    row == list_->CurrentRow() ? views::ColourRole::Highlight
                                                               : views::ColourRole::Plain};
          },
          this)),
      popup_(new QMenu(this)), clearBuffer_(popup_->addAction(QStringLiteral("&Clear Buffer"))),
      traceSwitch_(popup_->addAction(QStringLiteral("Trace &On"))) {
    auto* captions = new QStandardItemModel(0, static_cast<int>(std::size(Columns)), header_);
    for (int i = 0; i < static_cast<int>(std::size(Columns)); ++i)
        captions->setHeaderData(i, Qt::Horizontal, QString::fromLatin1(Columns[i].Caption));
    header_->setModel(captions);
    for (int i = 0; i < static_cast<int>(std::size(Columns)); ++i)
        if (Columns[i].Width > 0)
            header_->resizeSection(i, Columns[i].Width);
    header_->setStretchLastSection(true);
    header_->setSectionsClickable(false);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The captions move with the rows when the list scrolls sideways.
    connect(list_->horizontalScrollBar(), &QScrollBar::valueChanged, header_,
            &QHeaderView::setOffset);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup_->popup(list_->viewport()->mapToGlobal(at)); });
    connect(list_, &VirtualList::RowDoubleClicked, this, &TfTrace::TraceListDblClick);
    connect(clearBuffer_, &QAction::triggered, this, &TfTrace::mClearBufferClick);
    connect(traceSwitch_, &QAction::triggered, this, &TfTrace::mTraceSwitchClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(list_, 1);
}

void TfTrace::Repaint() {
    const int count = views::TraceRowCount(ws_);
    list_->SetRowCount(count);
    list_->SetCurrentRow(count - 1);
    list_->Refresh();
}

void TfTrace::FormActivate() {
    views::ActivateTraceList(ws_);
}

void TfTrace::setVisible(bool visible) {
    if (visible && ws_.TraceSuppressed)
        return;
    ListWindow::setVisible(visible);
}

void TfTrace::showEvent(QShowEvent* event) {
    ListWindow::showEvent(event);
    if (event->spontaneous())
        return;
    RestorePlacement();
    ShowTraceState();
    list_->SetRowMetrics(QFontMetrics(list_->font()).height() + 2, TraceRowColumns);
}

void TfTrace::closeEvent(QCloseEvent* event) {
    if (!isVisible())
        return;
    StorePlacement();
    views::HideTraceList(ws_);
    ListWindow::closeEvent(event);
}

void TfTrace::changeEvent(QEvent* event) {
    ListWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfTrace::ShowTraceState() {
    traceSwitch_->setText(ToQString(views::TraceSwitchCaption(ws_)));
    QFont windowFont = font();
    windowFont.setItalic(!ws_.Config.TraceEn);
    setFont(windowFont);
    QFont listFont = ViewFont(ws_.Config.Font);
    listFont.setItalic(!ws_.Config.TraceEn);
    list_->setFont(listFont);
    header_->setFont(windowFont);
    // One line of captions; the rows get the rest of the window.
    header_->setFixedHeight(header_->sizeHint().height());
}

void TfTrace::TraceListDblClick(int row) {
    const std::optional<int> line = views::TraceRowSourceLine(ws_, row);
    SourceEditor* editor = editors_.Editor();
    if (line && editor)
        editor->GoToLine(*line, true, false);
}

void TfTrace::mClearBufferClick() {
    debugger_.ClearTrace();
}

void TfTrace::mTraceSwitchClick() {
    if (app::Result written = views::ToggleTraceSwitch(ws_, settings_); !written) {
        Refuse(ui_, written.Message);
    }
    ShowTraceState();
}

} // namespace orb::ui
