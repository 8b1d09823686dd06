#include "orb/ui/error_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/editor/source_editor.h"
#include "orb/core/toolchain/assemble.h"
#include "orb/core/toolchain/error_file.h"
#include "orb/core/toolchain/process_runner.h"
#include "orb/core/ui_port.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

TfError::TfError(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                 debug::Debugger* debugger, QWidget* parent)
    : QWidget(parent, Qt::Window), ws_(ws), settings_(settings), ui_(ui), debugger_(debugger),
      runner_(toolchain::MakePosixProcessRunner()),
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

TfError::~TfError() = default;

bool TfError::Build() {
    // The wait for the tool lets window events through; a second build (F4 again) is not
    // started inside the first.
    if (building_)
        return false;
    const QScopedValueRollback<bool> guard(building_, true);
    toolchain::AssembleContext context(ws_, settings_, ui_, *runner_);
    context.SaveProject = SaveProject;
    if (debugger_) {
        context.LoadFileOnly = [this] { return debugger_->LoadFileOnly(); };
        context.ClearTrace = [this] { debugger_->ClearTrace(); };
    }
    context.PathEnv = app::ToolSearchPath();
    return toolchain::Assemble(context);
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
        return toolchain::CancelBuild(ws_);
    return QWidget::eventFilter(watched, event);
}

void TfError::ErrorListClick(QListWidgetItem* item) {
    if (!item)
        return;
    toolchain::ShowErrorLine(ws_, ui_, item->text().toStdString());
}

TfError* CreateErrorWindow(Program& program) {
    TfMain& main = program.Main();
    auto* window =
        new TfError(program.Workspace(), program.Settings(), program.Ui(), &program.Debug(), &main);
    window->SaveProject = [&main] { return main.SaveProject(); };
    UiPort& ui = program.Ui();
    program.Ui().RegisterView(View::ErrorList, window, [window] { window->Reload(); });
    main.SetCommandHandler(app::Command::EditBuild, [window] { window->Build(); });
    main.SetCommandHandler(app::Command::ViewErrors, [&ui] { ui.Show(View::ErrorList); });
    program.Debug().Hooks().Build = [window] { return window->Build(); };
    return window;
}

} // namespace orb::ui
