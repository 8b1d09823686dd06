// The main window: the fixed strip, menus and buttons against the command model, the
// status panel, hints, closing and Exit, the About box and the Qt message boxes.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <memory>
#include <type_traits>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/ui/about_box.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/status_line.h"
#include "tests/support/recording_ui_port.h"

using orb::MessageAnswer;
using orb::StatusColour;
using orb::app::Command;
using orb::ui::TfEditor;
using orb::ui::TfMain;

namespace {

// A main window over its own workspace and ORB.INI, talking to the screen through Port.
template <class Port> struct Harness {
    QTemporaryDir dir;
    std::unique_ptr<orb::app::Workspace> ws = std::make_unique<orb::app::Workspace>();
    orb::app::SettingsStore settings{dir.filePath(QStringLiteral("ORB.INI")).toStdString()};
    Port ui;
    std::unique_ptr<TfMain> main;
    // What the window's save and halt do; a test sets them before it closes the window.
    std::function<bool()> Save;
    std::function<void()> Halt;

    Harness() {
        QVERIFY(settings.EnsureDefaults().Ok);
        QVERIFY(settings.LoadSettings(ws->Config).Ok);
        main = std::make_unique<TfMain>(orb::ui::MainContext{*ws, settings, ui, nullptr, nullptr,
                                                             [this] { return Save && Save(); },
                                                             [this] {
                                                                 if (Halt)
                                                                     Halt();
                                                             }});
        if constexpr (std::is_same_v<Port, orb::ui::QtUiPort>)
            ui.AttachMain(main.get());
    }

    bool Show() {
        main->show();
        return QTest::qWaitForWindowExposed(main.get());
    }
};

using Recorded = Harness<orb::testing::RecordingUiPort>;
using OnScreen = Harness<orb::ui::QtUiPort>;

// A recording port whose editor view is a real editor window, closed through its own
// close check.
struct EditorPort : orb::testing::RecordingUiPort {
    QWidget* EditorWindow = nullptr;
    bool IsShowing(orb::View view) const override {
        return view == orb::View::Editor ? EditorWindow->isVisible()
                                         : RecordingUiPort::IsShowing(view);
    }
    void Hide(orb::View view) override {
        if (view == orb::View::Editor)
            EditorWindow->close();
        else
            RecordingUiPort::Hide(view);
    }
};

// Answers the next modal box (once it is up) by pressing key on it; text gets its text.
void AnswerNextBox(Qt::Key key, QString* text) {
    QTimer::singleShot(0, [key, text] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            AnswerNextBox(key, text);
            return;
        }
        if (auto* message = qobject_cast<QMessageBox*>(box); message && text)
            *text = message->text();
        QTest::keyClick(box, key);
    });
}

QColor PanelColourOnScreen(TfMain& main) {
    // Grab the whole window and look at the panel's right end, where no text is drawn.
    orb::ui::StatusLine& panel = main.Status();
    const QImage image = main.grab().toImage();
    const QPoint spot = panel.mapTo(&main, QPoint(panel.width() - 6, panel.height() / 2));
    return image.pixelColor(spot * image.devicePixelRatio());
}

// Captions of a menu's items with their shortcuts, separators left out.
QString MenuText(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        QString item = a->text();
        if (!a->shortcut().isEmpty())
            item += QLatin1Char('=') + a->shortcut().toString();
        items << item;
    }
    return items.join(QLatin1Char('|'));
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void altLetterInAnotherOrbWindowOpensTheMainMenu() {
        Recorded h;
        h.ws->Commands[Command::EditMenu].Enabled = false;
        h.main->ApplyCommandStates();
        h.main->show();
        // An ORB window of its own (as the editor and the views are) with a text field.
        QWidget view(h.main.get(), Qt::Window);
        auto* text = new QLineEdit(&view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QTest::keyClick(text, Qt::Key_F, Qt::AltModifier);
        QCOMPARE(h.main->menuBar()->activeAction(), h.main->MenuAction(Command::FileMenu));
        QVERIFY(text->text().isEmpty());
        h.main->menuBar()->setActiveAction(nullptr);

        // A disabled menu stays shut without typing its letter; other Alt keys and plain
        // letters reach the field.
        QTest::keyClick(text, Qt::Key_E, Qt::AltModifier);
        QVERIFY(!h.main->menuBar()->activeAction());
        QVERIFY(text->text().isEmpty());
        QTest::keyClick(text, Qt::Key_Q, Qt::AltModifier);
        QTest::keyClick(text, Qt::Key_F);
        QCOMPARE(text->text(), QStringLiteral("qf"));
    }

    void stripKeepsItsSizeWhateverTheResize_data() {
        QTest::addColumn<QSize>("requested");
        QTest::newRow("wider") << QSize(900, 52);
        QTest::newRow("narrower") << QSize(300, 52);
        QTest::newRow("taller") << QSize(640, 300);
        QTest::newRow("shorter") << QSize(640, 5);
        QTest::newRow("both larger") << QSize(1200, 700);
        QTest::newRow("both smaller") << QSize(1, 1);
    }
    void stripKeepsItsSizeWhateverTheResize() {
        QFETCH(QSize, requested);
        Recorded h;
        QVERIFY(h.Show());
        h.main->resize(requested);
        QCoreApplication::processEvents();
        QCOMPARE(h.main->frameGeometry().width(), TfMain::OuterWidth);
        QCOMPARE(h.main->centralWidget()->height(), TfMain::ClientHeight);
        QCOMPARE(h.main->height(), h.main->menuBar()->height() + TfMain::ClientHeight);
        h.main->setGeometry(QRect(QPoint(5, 5), requested));
        QCoreApplication::processEvents();
        QCOMPARE(h.main->frameGeometry().width(), TfMain::OuterWidth);
        QCOMPARE(h.main->centralWidget()->height(), TfMain::ClientHeight);
    }

    void menusAndButtonsMirrorTheCommandModel() {
        Recorded h;
        auto expectModel = [&](const char* when) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(Command::Count); ++i) {
                const auto c = static_cast<Command>(i);
                const orb::app::CommandState& s = h.ws->Commands[c];
                const QAction* a = h.main->MenuAction(c);
                const QToolButton* b = h.main->SpeedButton(c);
                QVERIFY2(a || b, qPrintable(QStringLiteral("command %1 has no control").arg(i)));
                const QString what = QStringLiteral("%1: command %2").arg(when).arg(i);
                if (a) {
                    // Qt reports a hidden action as disabled.
                    QVERIFY2(a->isEnabled() == (s.Enabled && s.Visible),
                             qPrintable(what + " enabled"));
                    QVERIFY2(a->isVisible() == s.Visible, qPrintable(what + " visible"));
                    QVERIFY2(a->isChecked() == s.Checked, qPrintable(what + " checked"));
                }
                if (b) {
                    QVERIFY2(b->isEnabled() == s.Enabled, qPrintable(what + " enabled"));
                    QVERIFY2(b->isVisibleTo(h.main.get()) == s.Visible,
                             qPrintable(what + " visible"));
                }
            }
        };
        expectModel("initially");

        // The states a fresh window starts in, whatever the model's author thought.
        for (Command c : {Command::EditMenu, Command::RunMenu, Command::ViewMenu, Command::RunHalt,
                          Command::FileSaveProject, Command::ButtonGo})
            QVERIFY(!h.ws->Commands[c].Enabled);
        for (Command c : {Command::FileMenu, Command::FileNewProject, Command::FileOpenProject,
                          Command::FileOpenOther, Command::FileTarnwickSetup, Command::FileExit,
                          Command::ButtonOpen, Command::HelpAbout})
            QVERIFY(h.main->MenuAction(c) ? h.main->MenuAction(c)->isEnabled()
                                          : h.main->SpeedButton(c)->isEnabled());
        for (Command c : {Command::ViewTrace, Command::HelpTechnicalSupport})
            QVERIFY(!h.main->MenuAction(c)->isVisible());
        for (Command c : {Command::HelpContents, Command::HelpProblems})
            QVERIFY(h.main->MenuAction(c)->isVisible() && h.main->MenuAction(c)->isEnabled());

        for (Command c : {Command::RunMenu, Command::RunGo, Command::ButtonGo, Command::ViewTrace,
                          Command::EditMenu})
            h.ws->Commands[c].Enabled = true;
        h.ws->Commands[Command::ViewTrace].Visible = true;
        h.ws->Commands[Command::ViewEeprom].Visible = false;
        h.ws->Commands[Command::ButtonAddWatch].Visible = false;
        h.ws->Commands[Command::ViewList].Checked = true;
        h.main->ApplyCommandStates();
        expectModel("after a change");
        h.ws->Commands[Command::ViewList].Checked = false;
        h.main->ApplyCommandStates();
        expectModel("after unchecking");
    }

    void menuCaptionsAndShortcuts_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("items");
        QTest::newRow("File") << "mFile"
                              << "&File"
                              << "&New Project|&Open Project|&Save Project=Ctrl+S|"
                                 "Save Project &As...|&Close Project|Project &Info...|"
                                 "Open Other...|&Print|&Tarnwick Setup...|&Reset Tarnwick|"
                                 "||||E&xit"; // the recent projects: none yet
        QTest::newRow("Edit") << "mEdit"
                              << "&Edit"
                              << "&Undo=Ctrl+Z|&Redo=Ctrl+Y|Cu&t=Ctrl+X|&Copy=Ctrl+C|&Paste=Ctrl+V|"
                                 "&Search...=Ctrl+F|Search &Again=F3|R&eplace...=Ctrl+H|"
                                 "&Go to Line...=Ctrl+G|&Build=F4";
        QTest::newRow("Run") << "mRun"
                             << "&Run"
                             << "&Go=F5|Run to C&ursor=F12|&Halt=F6|&Single Step=F8|"
                                "Step &Over=F7|Show Execution &Point|&Reset=F10|&Animate=F9|"
                                "&Set PC|Reset Stop&watch|&Toggle Breakpoint=F11|"
                                "&Clear All Break Points=Ctrl+F9";
        QTest::newRow("View") << "mView"
                              << "&View"
                              << "&Edit|&List|Line &Numbers|E&rrors|&Code|&Special Registers|"
                                 "&File Registers|EE&Prom|&Watch List|&Trace|&Breakpoints|"
                                 "S&ymbols in Code";
        QTest::newRow("Help") << "mHelp"
                              << "&Help"
                              << "&Contents...=F1|&Problems...|&Obtaining Technical Support|"
                                 "&About ORB";
    }
    void menuCaptionsAndShortcuts() {
        QFETCH(QString, menu);
        QFETCH(QString, caption);
        QFETCH(QString, items);
        Recorded h;
        auto* m = h.main->menuBar()->findChild<QMenu*>(menu);
        QVERIFY(m);
        QCOMPARE(m->title(), caption);
        QCOMPARE(MenuText(m), items);
    }

    void shortcutsWorkOnlyWhileTheirMenuIsOn() {
        Recorded h;
        QVERIFY(h.Show());
        QVERIFY(QTest::qWaitForWindowActive(h.main.get()));
        QSignalSpy go(h.main->MenuAction(Command::RunGo), &QAction::triggered);
        h.ws->Commands[Command::RunGo].Enabled = true;
        h.main->ApplyCommandStates();
        QTest::keyClick(h.main.get(), Qt::Key_F5);
        QCOMPARE(go.count(), 0); // the Run menu is still off
        h.ws->Commands[Command::RunMenu].Enabled = true;
        h.main->ApplyCommandStates();
        QTest::keyClick(h.main.get(), Qt::Key_F5);
        QCOMPARE(go.count(), 1);
    }

    // The menu table and the button table name the command each item runs: a speed button
    // runs its menu item's command, an item or button whose command nobody handles does
    // nothing.
    void menuItemsAndButtonsRunTheirCommands() {
        Recorded h;
        std::vector<Command> ran;
        for (std::size_t i = 0; i < static_cast<std::size_t>(Command::Count); ++i) {
            const auto c = static_cast<Command>(i);
            if (c != Command::FileExit && c != Command::HelpAbout &&
                c != Command::FileTarnwickSetup)
                h.main->SetCommandHandler(c, [&ran, c] { ran.push_back(c); });
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(Command::Count); ++i)
            h.ws->Commands[static_cast<Command>(i)] = {true, true, false};
        h.main->ApplyCommandStates();
        h.main->MenuAction(Command::RunGo)->trigger();
        h.main->MenuAction(Command::EditUndo)->trigger();
        QCOMPARE(ran, (std::vector<Command>{Command::RunGo, Command::EditUndo}));
        const std::pair<Command, Command> buttons[] = {
            {Command::ButtonOpen, Command::FileOpenProject},
            {Command::ButtonSave, Command::FileSaveProject},
            {Command::ButtonBuild, Command::EditBuild},
            {Command::ButtonGo, Command::RunGo},
            {Command::ButtonHalt, Command::RunHalt},
            {Command::ButtonStep, Command::RunSingleStep},
            {Command::ButtonStepOver, Command::RunStepOver},
            {Command::ButtonAnimate, Command::RunAnimate},
            {Command::ButtonSetPC, Command::RunSetPC},
            {Command::ButtonReset, Command::RunReset},
            {Command::ButtonAddWatch, Command::ButtonAddWatch},
        };
        for (const auto& [button, command] : buttons) {
            ran.clear();
            h.main->SpeedButton(button)->click();
            QCOMPARE(ran, std::vector<Command>{command});
        }
        ran.clear();
        h.main->SetCommandHandler(Command::RunGo, {});
        h.main->MenuAction(Command::RunGo)->trigger(); // nothing handles it now
        h.main->MenuAction(Command::HelpTechnicalSupport)->trigger();
        QVERIFY(ran == std::vector<Command>{Command::HelpTechnicalSupport});
    }

    void speedButtonsAreSquareWithTheirHints() {
        Recorded h;
        QVERIFY(h.Show());
        const QStringList order = {"bFileOpen", "bFileSave", "bAssemble", "bGo",
                                   "bHalt",     "bStep",     "bStepOver", "bAnimate",
                                   "bSetPC",    "bReset",    "bAddWatch"};
        const QStringList hints = {"Open source file",
                                   "Save source file",
                                   "Build",
                                   "Go",
                                   "Halt",
                                   "Single step",
                                   "Step Over",
                                   "Animate",
                                   "Set PC",
                                   "Reset",
                                   "Add symbol to Watch List"};
        int lastX = -1;
        for (int i = 0; i < order.size(); ++i) {
            auto* b = h.main->findChild<QToolButton*>(order[i]);
            QVERIFY2(b, qPrintable(order[i]));
            QCOMPARE(b->size(), QSize(26, 26));
            QCOMPARE(b->toolTip(), hints[i]);
            QVERIFY(!b->icon().isNull());
            QVERIFY2(b->x() > lastX, "buttons run left to right in their order");
            lastX = b->x();
        }
        QCOMPARE(h.main->Status().width(), 320);
        QVERIFY(h.main->Status().x() > lastX);
        QCOMPARE(h.main->Status().toolTip(), QStringLiteral("Current ORB status"));
        QCOMPARE(h.main->Status().text(), QStringLiteral("Status:"));
    }

    void hintsShowOnlyWhenTheSettingIsOn() {
        Recorded h;
        QVERIFY(h.Show());
        QToolButton* go = h.main->SpeedButton(Command::ButtonGo);
        // Counts the tip requests that reach the button past the hint setting.
        struct TipCounter : QObject {
            int Tips = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                Tips += e->type() == QEvent::ToolTip;
                return false;
            }
        } counter;
        go->installEventFilter(&counter);
        auto askForTip = [&] {
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), go->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(go, &help);
        };
        h.ws->Config.Hints = true;
        askForTip();
        QCOMPARE(counter.Tips, 1);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Go"));
        QToolTip::hideText();
        h.ws->Config.Hints = false;
        askForTip();
        QCOMPARE(counter.Tips, 1);
    }

    void statusPanelStartsWithTheHintInSilver() {
        OnScreen h;
        QVERIFY(h.Show());
        QCOMPARE(h.main->Status().text(),
                 QStringLiteral("Status: Use File.New Project or File.Open Project..."));
        QCOMPARE(PanelColourOnScreen(*h.main), QColor(192, 192, 192));

        // For the record: how the strip looks at start and with every command on.
        const QString dir = QCoreApplication::applicationDirPath();
        QVERIFY(h.main->grab().save(dir + "/main_window.png"));
        for (std::size_t i = 0; i < static_cast<std::size_t>(Command::Count); ++i)
            h.ws->Commands[static_cast<Command>(i)].Enabled = true;
        h.main->ApplyCommandStates();
        h.ui.SetStatus("Running...", StatusColour::Running);
        QVERIFY(h.main->grab().save(dir + "/main_window_enabled.png"));
    }

    void setStatusRepaintsAtOnceInItsColour_data() {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("rgb");
        QTest::newRow("normal") << int(StatusColour::Normal) << QColor(192, 192, 192);
        QTest::newRow("error") << int(StatusColour::Error) << QColor(255, 0, 0);
        QTest::newRow("running") << int(StatusColour::Running) << QColor(0, 255, 0);
    }
    void setStatusRepaintsAtOnceInItsColour() {
        QFETCH(int, colour);
        QFETCH(QColor, rgb);
        OnScreen h;
        QVERIFY(h.Show());
        struct PaintCounter : QObject {
            int Paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                Paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        h.main->Status().installEventFilter(&counter);
        h.ui.SetStatus("Running...", static_cast<StatusColour>(colour));
        // Painted before any event is processed: long operations never return to the loop.
        QVERIFY(counter.Paints > 0);
        QCOMPARE(h.main->Status().text(), QStringLiteral("Status: Running..."));
        QCOMPARE(PanelColourOnScreen(*h.main), rgb);
    }

    void showPlacesTheWindowAtTheStoredLeftAndTop() {
        Recorded h;
        QVERIFY(h.settings.WriteText("MAIN", "33,44,10,10"));
        QVERIFY(h.Show());
        QCOMPARE(h.main->frameGeometry().topLeft(), QPoint(33, 44));
        QCOMPARE(h.main->frameGeometry().width(), TfMain::OuterWidth);
        QCOMPARE(h.ui.LastStatus(), std::string("Use File.New Project or File.Open Project..."));
        QCOMPARE(h.ui.Statuses.back().Colour, StatusColour::Normal);
    }

    void closingAsksAboutUnsavedChanges_data() {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveWorks");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("saves");
        QTest::newRow("unchanged") << false << -1 << true << true << 0;
        QTest::newRow("cancel") << true << int(MessageAnswer::Cancel) << true << false << 0;
        QTest::newRow("no") << true << int(MessageAnswer::No) << true << true << 0;
        QTest::newRow("yes") << true << int(MessageAnswer::Yes) << true << true << 1;
        QTest::newRow("yes, save fails") << true << int(MessageAnswer::Yes) << false << false << 1;
    }
    void closingAsksAboutUnsavedChanges() {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, saveWorks);
        QFETCH(bool, closes);
        QFETCH(int, saves);
        Recorded h;
        QVERIFY(h.Show());
        h.main->move(100, 120);
        QCoreApplication::processEvents();
        h.ws->Modified = modified;
        h.ws->SourceFileName = "/home/me/blink.asm";
        if (answer >= 0)
            h.ui.Answers.push_back(static_cast<MessageAnswer>(answer));
        int saved = 0;
        h.Save = [&] {
            ++saved;
            return saveWorks;
        };
        h.ui.Showing.insert(orb::View::Editor);

        QCOMPARE(h.main->close(), closes);

        QCOMPARE(saved, saves);
        QCOMPARE(h.main->isVisible(), !closes);
        QCOMPARE(h.ws->StopRequested, closes);
        QCOMPARE(h.ui.IsShowing(orb::View::Editor), !closes);
        // An answered question is not asked again by the editor's own close check.
        QCOMPARE(h.ws->Modified, modified && !closes);
        if (modified) {
            QCOMPARE(h.ui.Beeps, std::vector<orb::BeepKind>{orb::BeepKind::Question});
            QCOMPARE(h.ui.Messages.size(), std::size_t(1));
            QCOMPARE(h.ui.Messages[0].Text, std::string("Save changes to /home/me/blink.asm"));
            QCOMPARE(h.ui.Messages[0].Buttons, orb::MessageButtons::YesNoCancel);
        } else {
            QVERIFY(h.ui.Messages.empty());
        }
        const std::string expected =
            closes ? orb::app::FormatPlacement(100, 120, 640, h.main->frameGeometry().height())
                   : std::string("1,1,640,80");
        QCOMPARE(h.settings.ReadText("MAIN"), expected);
    }

    void exitWhileTheTargetRuns_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("halts");
        QTest::newRow("idle") << false << -1 << 0;
        QTest::newRow("keep running") << true << int(MessageAnswer::Yes) << 0;
        QTest::newRow("halt first") << true << int(MessageAnswer::No) << 1;
    }
    void exitWhileTheTargetRuns() {
        QFETCH(bool, busy);
        QFETCH(int, answer);
        QFETCH(int, halts);
        Recorded h;
        QVERIFY(h.Show());
        h.ws->Busy = busy;
        if (answer >= 0)
            h.ui.Answers.push_back(static_cast<MessageAnswer>(answer));
        int halted = 0;
        h.Halt = [&] {
            QVERIFY2(!h.ws->StopRequested, "the halt goes out before the window closes");
            ++halted;
        };

        h.main->MenuAction(Command::FileExit)->trigger();

        QCOMPARE(halted, halts);
        QVERIFY(!h.main->isVisible());
        QVERIFY(h.ws->StopRequested);
        if (busy) {
            QCOMPARE(h.ui.Messages.size(), std::size_t(1));
            QCOMPARE(h.ui.Messages[0].Text, std::string("Do you wish to keep Tarnwick running?"));
            QCOMPARE(h.ui.Messages[0].Buttons, orb::MessageButtons::YesNo);
        } else {
            QVERIFY(h.ui.Messages.empty());
        }
    }

    void closingWithTheEditorAsksOnceAndStaysWhenItRefuses_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("saves");
        QTest::newRow("no") << false << int(MessageAnswer::No) << true << 0;
        QTest::newRow("yes") << false << int(MessageAnswer::Yes) << true << 1;
        QTest::newRow("no while busy") << true << int(MessageAnswer::No) << false << 0;
    }
    void closingWithTheEditorAsksOnceAndStaysWhenItRefuses() {
        QFETCH(bool, busy);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(int, saves);
        Harness<EditorPort> h;
        h.ws->SourceFileName = h.dir.filePath(QStringLiteral("blink.asm")).toStdString();
        {
            QFile source(QString::fromStdString(h.ws->SourceFileName));
            QVERIFY(source.open(QIODevice::WriteOnly));
            source.write("        END\n");
        }
        int written = 0;
        orb::ui::EditorContext context{*h.ws, h.settings, h.ui};
        context.WriteProjectFile = [&] { ++written; };
        TfEditor editor(context, nullptr);
        h.ui.EditorWindow = &editor;
        QVERIFY(h.Show());
        editor.show();
        h.ws->Modified = true;
        h.ws->Busy = busy;
        // A second question would find no answer left and cancel.
        h.ui.Answers = {static_cast<MessageAnswer>(answer)};
        int saved = 0;
        h.Save = [&] {
            ++saved;
            h.ws->Modified = false;
            return true;
        };

        QCOMPARE(h.main->close(), closes);

        QCOMPARE(h.ui.Messages.size(), std::size_t(1));
        QCOMPARE(saved, saves);
        QCOMPARE(h.main->isVisible(), !closes);
        QCOMPARE(editor.isVisible(), !closes);
        QCOMPARE(written, closes ? 1 : 0);
        // Refused, ORB keeps the text as unsaved as it is.
        QCOMPARE(h.ws->Modified, !closes && saves == 0);
    }

    void aboutBoxShowsTheFirmwareOnlyWhenKnown() {
        auto ws = std::make_unique<orb::app::Workspace>();
        orb::ui::TfAbout about(*ws, nullptr);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.findChild<QLabel*>("Version")->text(), QStringLiteral("2.10"));
        QCOMPARE(about.findChild<QLabel*>("ProductName")->text(),
                 QStringLiteral("Brenmark Design Environment"));
        QVERIFY(!about.findChild<QWidget*>("FirmwareLine")->isVisible());
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());

        ws->FirmwareVersion = "3.1";
        about.show();
        QVERIFY(about.findChild<QWidget*>("FirmwareLine")->isVisible());
        QCOMPARE(about.findChild<QLabel*>("FirmwareVersion")->text(), QStringLiteral("3.1"));
        QTest::keyClick(&about, Qt::Key_Return);
        QVERIFY(!about.isVisible());

        // Reply bytes above 9 do not make a version.
        ws->FirmwareVersion = std::string{static_cast<char>('0' + 12), '.', '3'};
        about.show();
        QVERIFY(!about.findChild<QWidget*>("FirmwareLine")->isVisible());
        about.close();
    }

    void uiPortReachesWindowsByView() {
        orb::ui::QtUiPort ui;
        QWidget code;
        int repaints = 0;
        ui.RegisterView(orb::View::Code, &code, [&] { ++repaints; });
        QVERIFY(!ui.IsShowing(orb::View::Code));
        ui.Show(orb::View::Code);
        QVERIFY(code.isVisible());
        QVERIFY(ui.IsShowing(orb::View::Code));
        ui.Repaint(orb::View::Code);
        QCOMPARE(repaints, 1);
        ui.Hide(orb::View::Code);
        QVERIFY(!code.isVisible());
        // Views that do not exist yet are simply not showing.
        ui.Show(orb::View::Trace);
        QVERIFY(!ui.IsShowing(orb::View::Trace));
        ui.Repaint(orb::View::Trace);
    }

    void escapeAnswersCancelOrNo_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << int(orb::MessageButtons::Ok) << int(MessageAnswer::Ok);
        QTest::newRow("ok cancel")
            << int(orb::MessageButtons::OkCancel) << int(MessageAnswer::Cancel);
        QTest::newRow("yes no") << int(orb::MessageButtons::YesNo) << int(MessageAnswer::No);
        QTest::newRow("yes no cancel")
            << int(orb::MessageButtons::YesNoCancel) << int(MessageAnswer::Cancel);
    }
    void escapeAnswersCancelOrNo() {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        orb::ui::QtUiPort ui;
        QString shown;
        AnswerNextBox(Qt::Key_Escape, &shown);
        const MessageAnswer got = ui.MessageBox("Really?", {}, orb::MessageIcon::Confirmation,
                                                static_cast<orb::MessageButtons>(buttons));
        QCOMPARE(int(got), answer);
        QCOMPARE(shown, QStringLiteral("Really?"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
