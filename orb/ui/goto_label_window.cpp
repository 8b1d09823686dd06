#include "orb/ui/goto_label_window.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "orb/core/app/workspace.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/views/goto_label_rows.h"
#include "orb/ui/main_window.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

namespace {
constexpr int LabelColumns = 32; // the longest label name
} // namespace

TfGotoLabel::TfGotoLabel(const app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                         SourceEditorPort& editors, QWidget* parent)
    : ListWindow(QStringLiteral("Goto Label"), {}, settings, parent), ws_(ws), ui_(ui),
      editors_(editors),
      list_(new VirtualList(
          [this](int row) {
              return views::ListRow{views::GotoLabelRowText(ws_, row),
                                    row == list_->CurrentRow() ? views::ColourRole::Highlight
                                                               : views::ColourRole::Plain};
          },
          this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    resize(200, 240);
    connect(list_, &VirtualList::RowClicked, this, &TfGotoLabel::LabelListClick);
}

void TfGotoLabel::SetLabelCount(std::size_t count) {
    list_->SetRowCount(static_cast<int>(count));
    list_->Refresh();
}

void TfGotoLabel::Repaint() {
    SetLabelCount(static_cast<std::size_t>(views::GotoLabelRowCount(ws_)));
}

void TfGotoLabel::showEvent(QShowEvent* event) {
    ListWindow::showEvent(event);
    if (event->spontaneous())
        return;
    const int font = ws_.Config.Font;
    list_->setFont(ViewFont(font));
    list_->SetRowMetrics(QFontMetrics(list_->font()).height() + 2, LabelColumns);
    Repaint();
}

void TfGotoLabel::LabelListClick(int row) {
    const std::optional<int> line = views::GotoLabelLine(ws_, row);
    SourceEditor* editor = editors_.Editor();
    if (line && editor && ui_.IsShowing(View::Editor))
        editor->GoToLine(*line, false, true);
}

} // namespace orb::ui
