#include "orb/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>
#include <string>
#include <vector>

#include "orb/core/app/save_changes.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/project/recent_projects.h"
#include "orb/core/ui_port.h"
#include "orb/ui/hint_filter.h"
#include "orb/ui/icons.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/status_line.h"

namespace orb::ui {

using app::Command;

namespace {

constexpr std::string_view PlacementKey = "MAIN";
constexpr std::string_view KeepRunningText = "Do you wish to keep Tarnwick running?";

// How long a shown window waits for the window manager's frame: a frame usually comes
// within the first second, looked for every FrameWatchMs; a busy window manager may take
// longer, so the looks go on FrameWatchSlowMs apart for FrameWatchSlowChecks more.
constexpr int FrameWatchMs = 10;
constexpr int FrameWatchChecks = 100;
constexpr int FrameWatchSlowMs = 250;
constexpr int FrameWatchSlowChecks = 40;

constexpr int ButtonSize = 26;
constexpr int GroupGap = 4;

std::size_t Index(Command c) {
    return static_cast<std::size_t>(c);
}

} // namespace

TfMain::TfMain(const MainContext& context)
    : ctx_(context), placement_(context.Settings, PlacementKey, WindowPlacement::Size::Fixed) {
    setObjectName(QStringLiteral("fMain"));
    new HintFilter(ctx_.Ws.Config.Hints, this);
    CreateMenus();
    setCentralWidget(CreateStrip());
    BindOwnCommands();
    QApplication::instance()->installEventFilter(this);
    ApplyCommandStates();
    SnapToStrip();
}

void TfMain::CreateMenus() {
    // Each item runs its command (Run); one that nothing handles does nothing.
    struct Item {
        Command Cmd = Command::Count; // Count: a separator
        const char* Name = "";
        const char* Caption = "";
        const char* Shortcut = "";
        bool Checkable = false; // a setting: shows its check box also while off
    };
    struct Menu {
        Command Cmd;
        const char* Name;
        const char* Caption;
        std::vector<Item> Items;
    };
    const Item separator;
    const std::vector<Menu> menus = {
        {Command::FileMenu,
         "mFile",
         "&File",
         {
             {Command::FileNewProject, "mFileNew", "&New Project", ""},
             {Command::FileOpenProject, "mFileOpen", "&Open Project", ""},
             {Command::FileSaveProject, "mFileSave", "&Save Project", "Ctrl+S"},
             {Command::FileSaveProjectAs, "mFileSaveAs", "Save Project &As...", ""},
             {Command::FileCloseProject, "mFileClose", "&Close Project", ""},
             separator,
             {Command::FileProjectInfo, "mFileInfo", "Project &Info...", ""},
             {Command::FileOpenOther, "mFileOpenOther", "Open Other...", ""},
             {Command::FilePrint, "mFilePrint", "&Print", ""},
             separator,
             {Command::FileTarnwickSetup, "mFilePConfig", "&Tarnwick Setup...", ""},
             {Command::FileResetTarnwick, "mFileResetEmulator", "&Reset Tarnwick", ""},
             separator,
             // Captioned with the recent projects' names (ApplyCommandStates).
             {Command::FileRecent1, "mFileRecent1"},
             {Command::FileRecent2, "mFileRecent2"},
             {Command::FileRecent3, "mFileRecent3"},
             {Command::FileRecent4, "mFileRecent4"},
             separator,
             {Command::FileExit, "mFileExit", "E&xit", ""},
         }},
        {Command::EditMenu,
         "mEdit",
         "&Edit",
         {
             {Command::EditUndo, "mEditUndo", "&Undo", "Ctrl+Z"},
             {Command::EditRedo, "mEditRedo", "&Redo", "Ctrl+Y"},
             separator,
             {Command::EditCut, "mEditCut", "Cu&t", "Ctrl+X"},
             {Command::EditCopy, "mEditCopy", "&Copy", "Ctrl+C"},
             {Command::EditPaste, "mEditPaste", "&Paste", "Ctrl+V"},
             separator,
             {Command::EditSearch, "mEditSearch", "&Search...", "Ctrl+F"},
             {Command::EditSearchAgain, "mEditSearchAgain", "Search &Again", "F3"},
             {Command::EditReplace, "mEditReplace", "R&eplace...", "Ctrl+H"},
             {Command::EditGotoLine, "mEditGotoLine", "&Go to Line...", "Ctrl+G"},
             separator,
             {Command::EditBuild, "mEditBuild", "&Build", "F4"},
         }},
        {Command::RunMenu,
         "mRun",
         "&Run",
         {
             {Command::RunGo, "mRunGo", "&Go", "F5"},
             {Command::RunToCursor, "mRunToCursor", "Run to C&ursor", "F12"},
             {Command::RunHalt, "mRunHalt", "&Halt", "F6"},
             {Command::RunSingleStep, "mRunSingleStep", "&Single Step", "F8"},
             {Command::RunStepOver, "mRunStepOver", "Step &Over", "F7"},
             {Command::RunShowExecutionPoint, "mRunShowExecutionPoint", "Show Execution &Point",
              ""},
             {Command::RunReset, "mRunReset", "&Reset", "F10"},
             {Command::RunAnimate, "mRunAnimate", "&Animate", "F9"},
             {Command::RunSetPC, "mRunSetPC", "&Set PC", ""},
             {Command::RunResetStopwatch, "mRunResetStopwatch", "Reset Stop&watch", ""},
             separator,
             {Command::RunToggleBreakpoint, "mEditToggleBreakpoint1", "&Toggle Breakpoint", "F11"},
             {Command::RunClearAllBreakPoints, "mEditClearAllBreakPoints",
              "&Clear All Break Points", "Ctrl+F9"},
         }},
        {Command::ViewMenu,
         "mView",
         "&View",
         {
             {Command::ViewEdit, "mViewEdit", "&Edit", ""},
             {Command::ViewList, "mViewList", "&List", ""},
             {Command::ViewLineNumbers, "mViewLineNumbers", "Line &Numbers", ""},
             {Command::ViewErrors, "mViewErrors", "E&rrors", ""},
             separator,
             {Command::ViewCode, "mViewCode", "&Code", ""},
             {Command::ViewSpecialRegisters, "mViewSpecialRegisters", "&Special Registers", ""},
             {Command::ViewFileRegisters, "mViewFileRegisters", "&File Registers", ""},
             {Command::ViewEeprom, "mViewEEProm", "EE&Prom", ""},
             {Command::ViewWatchList, "mViewWatch", "&Watch List", ""},
             {Command::ViewTrace, "mViewTrace", "&Trace", ""},
             {Command::ViewBreakpoints, "mViewBreakpoints", "&Breakpoints", ""},
             separator,
             {Command::ViewSymbolsInCode, "mViewSymbolsInCode", "S&ymbols in Code", "", true},
         }},
        {Command::HelpMenu,
         "mHelp",
         "&Help",
         {
             {Command::HelpContents, "mHelpContents", "&Contents...", "F1"},
             {Command::HelpProblems, "mHelpProblems", "&Problems...", ""},
             {Command::HelpTechnicalSupport, "mHelpSupport", "&Obtaining Technical Support"},
             {Command::HelpAbout, "mHelpAbout", "&About ORB", ""},
         }},
    };

    for (const Menu& m : menus) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.Caption));
        menu->setObjectName(QString::fromUtf8(m.Name));
        actions_[Index(m.Cmd)] = menu->menuAction();
        for (const Item& item : m.Items) {
            if (item.Cmd == Command::Count) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.Caption));
            action->setObjectName(QString::fromUtf8(item.Name));
            action->setCheckable(item.Checkable);
            if (*item.Shortcut) {
                action->setShortcut(QKeySequence(QString::fromUtf8(item.Shortcut)));
                // Like the menu itself, the keys work from every ORB window.
                action->setShortcutContext(Qt::ApplicationShortcut);
            }
            connect(action, &QAction::triggered, this, [this, c = item.Cmd] { Run(c); });
            actions_[Index(item.Cmd)] = action;
        }
    }
}

QWidget* TfMain::CreateStrip() {
    struct Button {
        Command Cmd; // its enabled and checked state
        const char* Name;
        const char* Hint;
        Glyph Picture;
        Command Runs;   // what a click runs: the menu item's command where there is one
        bool GapBefore; // starts a new group of buttons
    };
    const Button buttons[] = {
        {Command::ButtonOpen, "bFileOpen", "Open source file", Glyph::Open,
         Command::FileOpenProject, false},
        {Command::ButtonSave, "bFileSave", "Save source file", Glyph::Save,
         Command::FileSaveProject, false},
        {Command::ButtonBuild, "bAssemble", "Build", Glyph::Build, Command::EditBuild, true},
        {Command::ButtonGo, "bGo", "Go", Glyph::Go, Command::RunGo, true},
        {Command::ButtonHalt, "bHalt", "Halt", Glyph::Halt, Command::RunHalt, false},
        {Command::ButtonStep, "bStep", "Single step", Glyph::Step, Command::RunSingleStep, false},
        {Command::ButtonStepOver, "bStepOver", "Step Over", Glyph::StepOver, Command::RunStepOver,
         false},
        {Command::ButtonAnimate, "bAnimate", "Animate", Glyph::Animate, Command::RunAnimate, false},
        {Command::ButtonSetPC, "bSetPC", "Set PC", Glyph::SetPC, Command::RunSetPC, false},
        {Command::ButtonReset, "bReset", "Reset", Glyph::Reset, Command::RunReset, false},
        {Command::ButtonAddWatch, "bAddWatch", "Add symbol to Watch List", Glyph::AddWatch,
         Command::ButtonAddWatch, true},
    };

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Strip"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (const Button& b : buttons) {
        if (b.GapBefore)
            row->addSpacing(GroupGap);
        auto* button = new QToolButton(strip);
        button->setObjectName(QString::fromUtf8(b.Name));
        button->setFixedSize(ButtonSize, ButtonSize);
        button->setIconSize(QSize(ButtonSize - 6, ButtonSize - 6));
        button->setIcon(GlyphIcon(b.Picture));
        button->setToolTip(QString::fromUtf8(b.Hint));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, c = b.Runs] { Run(c); });
        buttons_[Index(b.Cmd)] = button;
        row->addWidget(button);
    }
    row->addSpacing(GroupGap * 2);
    status_ = new StatusLine(strip);
    status_->setFixedHeight(ButtonSize);
    row->addWidget(status_);
    row->addStretch(1);
    return strip;
}

void TfMain::ApplyCommandStates() {
    for (std::size_t i = 0; i < project::RecentProjectCount; ++i)
        if (i < ctx_.Ws.RecentProjects.size())
            actions_[Index(Command::FileRecent1) + i]->setText(
                ToQString(project::RecentProjectCaption(i, ctx_.Ws.RecentProjects[i])));
    for (std::size_t i = 0; i < CommandCount; ++i) {
        const app::CommandState& state = ctx_.Ws.Commands[static_cast<Command>(i)];
        auto apply = [&state](auto* item) {
            // Visibility first: a hidden action reads as disabled whatever it was given.
            item->setVisible(state.Visible);
            item->setEnabled(state.Enabled);
            if (state.Checked || item->isCheckable()) {
                item->setCheckable(true);
                item->setChecked(state.Checked);
            }
        };
        if (QAction* action = actions_[i])
            apply(action);
        if (QToolButton* button = buttons_[i])
            apply(button);
    }
    for (const Follower& f : followers_)
        if (f.Widget)
            f.Widget->setEnabled(ctx_.Ws.Commands.Offered(f.Menu, f.Item));
}

void TfMain::FollowCommand(Command menu, Command item, QWidget* widget) {
    followers_.push_back({menu, item, widget});
    widget->setEnabled(ctx_.Ws.Commands.Offered(menu, item));
}

QAction* TfMain::MenuForMnemonic(int key) const {
    for (QAction* action : menuBar()->actions()) {
        const QString text = action->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size() && text.at(amp + 1).toUpper().unicode() == key)
            return action;
    }
    return nullptr;
}

bool TfMain::eventFilter(QObject* watched, QEvent* event) {
    // The user has done something: a report held on the status line may go.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        ctx_.Ws.HoldStatus = false;
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    QWidget* window = static_cast<QWidget*>(watched)->window();
    // Dialogs keep their own Alt keys; the main window's menu bar handles its own.
    if (key->modifiers() != Qt::AltModifier || window == this || qobject_cast<QDialog*>(window) ||
        window->parentWidget() != this || key->key() < Qt::Key_A || key->key() > Qt::Key_Z)
        return QMainWindow::eventFilter(watched, event);
    QAction* menu = MenuForMnemonic(key->key());
    if (!menu)
        return QMainWindow::eventFilter(watched, event);
    // A menu's letter never types into the window; a disabled menu just stays shut.
    if (menu->isVisible() && menu->isEnabled()) {
        raise();
        activateWindow();
        menuBar()->setActiveAction(menu);
    }
    return true;
}

QAction* TfMain::MenuAction(Command command) const {
    return actions_[Index(command)];
}

QToolButton* TfMain::SpeedButton(Command command) const {
    return buttons_[Index(command)];
}

void TfMain::SnapToStrip() {
    const int frameWidth = frameGeometry().width() - width();
    const int clientWidth = OuterWidth - frameWidth;
    const int menuHeight =
        menuBar()->isNativeMenuBar() ? 0 : menuBar()->heightForWidth(clientWidth);
    const QSize strip(clientWidth, menuHeight + ClientHeight);
    // A fixed size also tells the window manager that the strip cannot be resized.
    if (size() != strip || minimumSize() != strip || maximumSize() != strip)
        setFixedSize(strip);
}

void TfMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    SnapToStrip();
    if (event->spontaneous())
        return;
    placing_ = true;
    PlaceFrame();
    WatchForFrame(FrameWatchChecks + FrameWatchSlowChecks);
    ctx_.Ui.SetStatus(app::StartHintText, StatusColour::Normal);
}

void TfMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    SnapToStrip();
}

void TfMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    PlaceFrameOnceFramed();
}

bool TfMain::PlaceFrameOnceFramed() {
    // The first sight of a frame around the window: now the frame can be placed exactly.
    if (!placing_ || frameGeometry() == geometry())
        return !placing_;
    placing_ = false;
    PlaceFrame();
    return true;
}

void TfMain::WatchForFrame(int checksLeft) {
    // The window manager's frame extents arrive without an event of their own.
    const int interval = checksLeft > FrameWatchSlowChecks ? FrameWatchMs : FrameWatchSlowMs;
    QTimer::singleShot(interval, this, [this, checksLeft] {
        if (PlaceFrameOnceFramed())
            return;
        if (checksLeft > 0)
            WatchForFrame(checksLeft - 1);
        else
            placing_ = false; // no window manager: the window is where it was put
    });
}

void TfMain::PlaceFrame() {
    placement_.Restore(*this);
}

void TfMain::closeEvent(QCloseEvent* event) {
    const auto save = [this] { return ctx_.SaveProject && ctx_.SaveProject(); };
    if (!app::ConfirmSaveChanges(ctx_.Ws, ctx_.Ui, save)) {
        event->ignore();
        return;
    }
    // The question has been answered: the editor's own close check must not ask it again.
    const bool unsaved = ctx_.Ws.Modified;
    ctx_.Ws.Modified = false;
    // Ends the polling loops of a run in progress.
    ctx_.Ws.StopRequested = true;
    placement_.Store(*this);
    ctx_.Ui.Hide(View::Editor);
    if (ctx_.Ui.IsShowing(View::Editor)) {
        // The editor refused to close (a run or an emulator operation is in progress):
        // ORB stays, and its text is still the unsaved text it was.
        ctx_.Ws.Modified = unsaved;
        event->ignore();
        return;
    }
    event->accept();
}

void TfMain::SetCommandHandler(Command command, std::function<void()> handler) {
    handlers_[Index(command)] = std::move(handler);
}

void TfMain::Run(Command command) {
    if (const std::function<void()>& handler = handlers_[Index(command)])
        handler();
}

void TfMain::BindOwnCommands() {
    // The debug engine's commands, when there is one.
    using DebugCommand = void (debug::Debugger::*)();
    const std::pair<Command, DebugCommand> debugCommands[] = {
        {Command::RunGo, &debug::Debugger::mRunGoClick},
        {Command::RunToCursor, &debug::Debugger::mRunToCursorClick},
        {Command::RunResetStopwatch, &debug::Debugger::mRunResetStopwatchClick},
        {Command::RunHalt, &debug::Debugger::mRunHaltClick},
        {Command::RunSingleStep, &debug::Debugger::mRunSingleStepClick},
        {Command::RunStepOver, &debug::Debugger::mRunStepOverClick},
        {Command::RunShowExecutionPoint, &debug::Debugger::mRunShowExecutionPointClick},
        {Command::RunReset, &debug::Debugger::mRunResetClick},
        {Command::RunAnimate, &debug::Debugger::mRunAnimateClick},
        {Command::RunSetPC, &debug::Debugger::mRunSetPCClick},
        {Command::RunToggleBreakpoint, &debug::Debugger::mEditToggleBreakpoint1Click},
        {Command::RunClearAllBreakPoints, &debug::Debugger::mEditClearAllBreakPointsClick},
    };
    if (debug::Debugger* debugger = ctx_.Debug)
        for (const auto& [command, member] : debugCommands)
            SetCommandHandler(command, [debugger, m = member] { (debugger->*m)(); });
    // The main window's own.
    SetCommandHandler(Command::FileTarnwickSetup, [this] { ctx_.Ui.Show(View::EmulatorSetup); });
    SetCommandHandler(Command::FileResetTarnwick, [this] {
        if (ctx_.Emulator)
            ctx_.Emulator->ResetEmulator();
    });
    SetCommandHandler(Command::FileExit, [this] { mFileExitClick(); });
    SetCommandHandler(Command::HelpAbout, [this] { ctx_.Ui.Show(View::About); });
}

void TfMain::mFileExitClick() {
    if (ctx_.Ws.Busy &&
        ctx_.Ui.MessageBox(KeepRunningText, {}, MessageIcon::Confirmation, MessageButtons::YesNo) ==
            MessageAnswer::No &&
        ctx_.HaltEmulator)
        ctx_.HaltEmulator();
    close();
}

} // namespace orb::ui
