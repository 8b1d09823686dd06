#include "orb/ui/error_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/workspace.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/toolchain/assemble.h"
#include "orb/core/toolchain/error_file.h"
#include "orb/core/ui_port.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

TfError::TfError(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                 SourceEditorPort& editors, QWidget* parent)
    : QWidget(parent, Qt::Tool), ws_(ws), ui_(ui), editors_(editors),
      placement_(settings, toolchain::ErrorListPlacementKey, WindowPlacement::Size::Client,
                 {80, 40}) {
    setObjectName(QStringLiteral("fError"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ErrorList"));
    list_->setToolTip(ToQString(toolchain::ErrorListHint));
    list_->setUniformItemSizes(true);
    connect(list_, &QListWidget::itemClicked, this, &TfError::ErrorListClick);
    list_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
}

void TfError::Reload() {
    setWindowTitle(ToQString(std::string(toolchain::ErrorListCaption) +
                             app::FileNamePart(ws_.SourceFileName)));
    list_->setFont(ViewFont(ws_.Config.Font));
    list_->clear();
    QStringList lines;
    for (const std::string& line : toolchain::ReadErrorList(ws_))
        lines.append(ToQString(line));
    list_->addItems(lines);
}

void TfError::showEvent(QShowEvent* event) {
    Reload();
    if (!event->spontaneous())
        placement_.Restore(*this);
    QWidget::showEvent(event);
}

void TfError::closeEvent(QCloseEvent* event) {
    placement_.Store(*this);
    QWidget::closeEvent(event);
}

bool TfError::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return app::CancelBuild(ws_);
    return QWidget::eventFilter(watched, event);
}

void TfError::ErrorListClick(QListWidgetItem* item) {
    if (!item)
        return;
    toolchain::ShowErrorLine(ws_, ui_, editors_, item->text().toStdString());
}

} // namespace orb::ui
