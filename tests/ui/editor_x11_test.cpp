// The editor as a user drives it on a real X server with a window manager (run through
// under_x.sh): keys pressed and pastes made with xdotool reach the window through the X
// server. Breakpoints stay on their instructions through splits, joins, deleted lines,
// pastes, undo, redo and Replace All; the project file written when an edited project is
// closed unsaved holds the breakpoints of the source on disk; the halt line follows its text;
// a click in the error list while halted shows and selects its line; a breakpoint's double
// click selects nothing; Ctrl+S saves; the dialogs open over the window they serve.

#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "orb/core/app/device_table.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/project/project.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/error_window.h"
#include "orb/ui/file_reg_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/register_grid.h"
#include "orb/ui/search_dialog.h"
#include "orb/ui/simulator_run.h"
#include "orb/ui/status_line.h"

namespace {

constexpr int Timeout = 10000;
const QColor Maroon(128, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);

// Keys pressed as a user presses them: xdotool sends them through the X server to the
// window that has the input focus.
void Press(const QString& keys) {
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    args += keys.split(QLatin1Char(' '));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

// Clicks with the left button on a point of a widget, through the X server.
void Click(QWidget& widget, QPoint at, int times = 1) {
    const QPoint global = widget.mapToGlobal(at);
    QCOMPARE(
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(global.x()),
                           QString::number(global.y()), QStringLiteral("click"),
                           QStringLiteral("--repeat"), QString::number(times),
                           QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}),
        0);
}

// The background drawn for the text of a 1-based line (the style of its first non-blank
// character).
QColor Paper(QsciScintilla& view, int line) {
    const long pos = view.SendScintilla(QsciScintillaBase::SCI_GETLINEINDENTPOSITION, line - 1);
    view.viewport()->repaint(); // styled as it is drawn
    const long style = view.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos);
    const long bgr = view.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, style);
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// A point on the text of a 1-based line, a few characters in.
QPoint PointOfLine(QsciScintilla& view, int line, int column = 10) {
    const long pos = view.SendScintilla(QsciScintillaBase::SCI_FINDCOLUMN, line - 1, column);
    const long x = view.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos);
    const long y = view.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos);
    const long height = view.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line - 1);
    return {static_cast<int>(x) + 2, static_cast<int>(y + height / 2)};
}

// The screen around a window, for the user guide (with ORB_EDITOR_SHOTS set to a folder).
void Shot(QWidget& window, const char* name) {
    const QByteArray dir = qgetenv("ORB_EDITOR_SHOTS");
    if (dir.isEmpty())
        return;
    QTest::qWait(150); // what the windows have just painted reaches the X server
    const QRect area = window.frameGeometry().adjusted(-10, -10, 260, 60);
    QGuiApplication::primaryScreen()
        ->grabWindow(0)
        .copy(area.intersected(QGuiApplication::primaryScreen()->geometry()))
        .save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromUtf8(name) + ".png"));
}

// Runs a checking helper and leaves the test function when it failed.
#define CHECKED(call)                                                                              \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// Hands each modal dialog, once the window manager has framed it, to `seen`.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QWidget*)> seen) : seen_(std::move(seen)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->property("seen").toBool() ||
                modal->frameGeometry() == modal->geometry())
                return;
            modal->setProperty("seen", true);
            seen_(modal);
        });
        timer_.start(20);
    }

private:
    std::function<void(QWidget*)> seen_;
    QTimer timer_;
};

// Answers each message box with the button given, and remembers its text.
class Answers {
public:
    explicit Answers(QMessageBox::StandardButton button) : button_(button) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            Texts << box->text();
            box->button(button_)->click();
        });
        timer_.start(20);
    }
    QStringList Texts;

private:
    QMessageBox::StandardButton button_;
    QTimer timer_;
};

// ORB with a project open from the command line, against the simulated XX.
struct Session {
    QTemporaryDir dir;
    orb::ui::Program program;
    QString source;

    orb::app::Workspace& Ws() { return program.Workspace(); }
    orb::ui::TfEditor& Editor() { return *program.Main().findChild<orb::ui::TfEditor*>(); }
    QsciScintilla& Text() { return Editor().EditText(); }
    QAction* Action(const char* name) {
        return program.Main().findChild<QAction*>(QString::fromLatin1(name));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // The lines whose breakpoint flag is set.
    QList<int> Flagged() {
        QList<int> lines;
        for (int l = 1; l <= Text().lines(); ++l)
            if (Ws().LineBreakpoints[l] == 1)
                lines << l;
        return lines;
    }
    // The lines that show a breakpoint in the margin.
    QList<int> Marked() {
        QList<int> lines;
        // Markers 0-3 are the user's; the breakpoints' is any other.
        for (int l = Text().markerFindNext(0, ~0xF); l >= 0; l = Text().markerFindNext(l + 1, ~0xF))
            lines << l + 1;
        return lines;
    }
    // The lines that hold the text " line n" for one of the numbers, in order.
    QList<int> LinesOf(const QList<int>& numbers) {
        QList<int> lines;
        for (int l = 1; l <= Text().lines(); ++l)
            for (int n : numbers)
                if (Text().text(l - 1).contains(
                        QRegularExpression(QStringLiteral("line %1\\b").arg(n))) &&
                    !lines.contains(l))
                    lines << l;
        return lines;
    }
    // The keyboard focus in the source view, in the active window.
    // (Windows the project reopens may still be taking the focus: asked until it has held
    // for a while.)
    void FocusText() {
        int held = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (Editor().isActiveWindow() && Text().hasFocus())
                    return ++held >= 4;
                held = 0;
                Editor().raise();
                Editor().activateWindow();
                Text().setFocus();
                return false;
            }(),
            Timeout);
    }
};

// Breakpoints on lines 5, 10, 11, 20 and 25 of 30 indented instructions, each saying which
// line it was.
std::unique_ptr<Session> OpenNumbered() {
    auto s = std::make_unique<Session>();
    std::ofstream src(s->Path(QStringLiteral("NUMBERS.ASM")).toStdString());
    src << "        list    p=16f84\n";
    for (int i = 2; i <= 30; ++i)
        src << "        nop             ; line " << i << "\n";
    src.close();
    std::ifstream prj(EXAMPLES_SOURCE_DIR "/counter84.PRJ");
    std::stringstream text;
    text << prj.rdbuf();
    std::string project = text.str();
    const auto from = project.find("STARTBREAKPOINTS");
    const auto to = project.find("ENDBREAKPOINTS");
    project.replace(from, to - from, "STARTBREAKPOINTS\n5\n10\n11\n20\n25\n");
    std::ofstream(s->Path(QStringLiteral("NUMBERS.PRJ")).toStdString()) << project;
    s->source = s->Path(QStringLiteral("NUMBERS.ASM"));
    if (s->program.Start() != 0 || orb::ui::StartSimulatorRun(s->program, {"XX", {}}) != 0 ||
        !s->program.Project().OpenFromCommandLine(s->source.toStdString()))
        return nullptr;
    return s;
}

// The example project, built beforehand, with the program downloaded and halted on its
// breakpoint on "call save_sum" (line 54).
std::unique_ptr<Session> OpenHalted() {
    auto s = std::make_unique<Session>();
    for (const char* ext : {".asm", ".PRJ", ".cod", ".hex", ".lst"}) {
        const QString name = QStringLiteral("counter84") + QString::fromUtf8(ext);
        const bool built = QString::fromUtf8(ext) != QStringLiteral(".asm") &&
                           QString::fromUtf8(ext) != QStringLiteral(".PRJ");
        const QString from =
            QString::fromUtf8(built ? EXAMPLES_DIR : EXAMPLES_SOURCE_DIR) + "/" + name;
        if (!QFile::copy(from, s->Path(name)))
            return nullptr;
    }
    s->source = s->Path(QStringLiteral("counter84.asm"));
    if (s->program.Start() != 0 || orb::ui::StartSimulatorRun(s->program, {"XX", {}}) != 0 ||
        !s->program.Project().OpenFromCommandLine(s->source.toStdString()))
        return nullptr;
    orb::app::Workspace& ws = s->Ws();
    if (!orb::loaders::LoadDebugInfo(ws, s->program.Ui()))
        return nullptr;
    ws.NeedsBuild = false;
    ws.NeedsBringUp = true;
    s->program.Debug().mRunGoClick();
    if (!QTest::qWaitFor([&] { return ws.Target.ExecLine == 54 && !ws.Busy; }, Timeout))
        return nullptr;
    return s;
}

class EditorX11Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X server with a window manager (run through under_x.sh)");
        qputenv("TARNWICK_SIM", TARNWICK_SIM_PATH);
    }
    void init() { QFile::remove(QString::fromLocal8Bit(qgetenv("ORB_INI"))); }

    void breakpointsStayOnTheirInstructions() {
        auto s = OpenNumbered();
        QVERIFY(s);
        QsciScintilla& text = s->Text();
        const QList<int> set = {5, 10, 11, 20, 25};
        QCOMPARE(s->Flagged(), set);
        CHECKED(s->FocusText());
        // Each edit, then where the breakpoints' texts are: the flags, the margin's marks
        // and the line colours are there and nowhere else.
        auto check = [&](const char* what) {
            const QList<int> lines = s->LinesOf(set);
            QVERIFY2(s->Flagged() == lines, what);
            QVERIFY2(s->Marked() == lines, what);
            for (int l = 1; l <= text.lines(); ++l)
                if (!text.text(l - 1).trimmed().isEmpty())
                    QVERIFY2((Paper(text, l) == Maroon) == lines.contains(l),
                             qPrintable(QStringLiteral("%1: line %2").arg(what).arg(l)));
        };
        struct Edit {
            const char* What;
            int Line, Column;   // where the caret is put first
            const char* Keys;   // then pressed
            int LineCountAfter; // of 30
        };
        QGuiApplication::clipboard()->setText(QStringLiteral("a\nb\nc\n"));
        const Edit edits[] = {
            {"Home then Enter on an indented line", 10, 12, "Home Return", 31},
            {"Enter at the end of a breakpoint line", 10, 40, "End Return", 31},
            {"Enter at the start of the first line", 1, 0, "Return", 31},
            {"the whole line above a breakpoint deleted", 9, 0, "shift+Down Delete", 29},
            {"a breakpoint line deleted", 10, 0, "shift+Down Delete", 29},
            {"Backspace joining two breakpoint lines", 11, 0, "BackSpace", 29},
            {"Delete joining a line to a breakpoint line", 9, 40, "End Delete", 29},
            {"three lines pasted", 10, 0, "ctrl+v", 33},
            {"three lines pasted after a line's end", 9, 40, "End Return ctrl+v", 34},
        };
        for (const Edit& e : edits) {
            text.setCursorPosition(e.Line - 1, std::min(e.Column, text.lineLength(e.Line - 1) - 1));
            Press(QString::fromLatin1(e.Keys));
            QTRY_COMPARE(text.lines(), e.LineCountAfter + 1); // the empty place after the end
            CHECKED(check(e.What));
            // Undone, everything is as it was; redone, as it was after the edit.
            const QList<int> after = s->Flagged();
            for (int i = 0; i < 3; ++i)
                Press(QStringLiteral("ctrl+z"));
            QTRY_COMPARE(text.lines(), 31);
            CHECKED(check(e.What));
            QCOMPARE(s->Flagged(), set);
            if (QString::fromLatin1(e.Keys).contains(QStringLiteral("Return ")))
                continue; // two steps: the redo below is one
            Press(QStringLiteral("ctrl+y"));
            QTRY_COMPARE(text.lines(), e.LineCountAfter + 1);
            QCOMPARE(s->Flagged(), after);
            Press(QStringLiteral("ctrl+z"));
            QTRY_COMPARE(s->Flagged(), set);
        }

        // Replace All through the dialog changes text on every line and moves nothing.
        Press(QStringLiteral("ctrl+h"));
        orb::ui::SearchDialog& dialog = s->Editor().Search();
        QTRY_VERIFY(dialog.isVisible());
        dialog.findChild<QLineEdit*>(QStringLiteral("FindText"))->setText(QStringLiteral("nop"));
        dialog.findChild<QLineEdit*>(QStringLiteral("ReplaceText"))
            ->setText(QStringLiteral("clrwdt"));
        dialog.findChild<QPushButton*>(QStringLiteral("ReplaceAll"))->click();
        QTRY_VERIFY(text.text(4).contains(QStringLiteral("clrwdt")));
        CHECKED(check("Replace All"));
        dialog.hide();
        s->Ws().Modified = false;
        QVERIFY(s->program.Main().close());
    }

    // Three Enters at the top, then the project is left: unsaved, its project file keeps the
    // breakpoints of the source on disk; saved, both have moved.
    void leavingAnEditedProject_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("save");
        QTest::newRow("Close Project, No") << QStringLiteral("mFileClose") << false;
        QTest::newRow("Exit, No") << QStringLiteral("mFileExit") << false;
        QTest::newRow("Close Project, Yes") << QStringLiteral("mFileClose") << true;
    }
    void leavingAnEditedProject() {
        QFETCH(QString, command);
        QFETCH(bool, save);
        auto s = OpenNumbered();
        QVERIFY(s);
        const QString prj = s->Path(QStringLiteral("NUMBERS.PRJ"));
        CHECKED(s->FocusText());
        s->Text().setCursorPosition(0, 0);
        Press(QStringLiteral("Return Return Return"));
        QTRY_COMPARE(s->Text().lines(), 34);
        QCOMPARE(s->Flagged(), (QList<int>{8, 13, 14, 23, 28}));
        {
            Answers answers(save ? QMessageBox::Yes : QMessageBox::No);
            s->Action(command.toLatin1().constData())->trigger();
            QCOMPARE(answers.Texts.size(), 1);
        }
        QFile file(prj);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromLatin1(file.readAll()).remove(QLatin1Char('\r'));
        const QString breakpoints = written.section(QStringLiteral("STARTBREAKPOINTS\n"), 1)
                                        .section(QStringLiteral("ENDBREAKPOINTS"), 0, 0);
        QCOMPARE(breakpoints, save ? QStringLiteral("8\n13\n14\n23\n28\n")
                                   : QStringLiteral("5\n10\n11\n20\n25\n"));
        QFile asm_(s->source);
        QVERIFY(asm_.open(QIODevice::ReadOnly));
        QCOMPARE(asm_.readAll().startsWith("\n\n\n"), save);
    }

    void haltLineFollowsItsTextOrIsCleared() {
        auto s = OpenHalted();
        QVERIFY(s);
        QsciScintilla& text = s->Text();
        orb::app::Workspace& ws = s->Ws();
        QCOMPARE(Paper(text, 54), Blue);
        CHECKED(s->FocusText());
        text.setCursorPosition(0, 0);
        Press(QStringLiteral("Return Return Return"));
        QTRY_COMPARE(ws.Target.ExecLine, 57);
        QVERIFY(text.text(56).contains(QStringLiteral("call    save_sum")));
        QCOMPARE(Paper(text, 57), Blue);
        QCOMPARE(Paper(text, 54), text.paper());
        // Lines deleted above it: it follows again.
        text.setCursorPosition(0, 0);
        Press(QStringLiteral("Delete Delete"));
        QTRY_COMPARE(ws.Target.ExecLine, 55);
        QCOMPARE(Paper(text, 55), Blue);
        // Its own text changed: no halt line, the breakpoint stays.
        text.setCursorPosition(54, text.lineLength(54) - 1);
        Press(QStringLiteral("BackSpace"));
        QTRY_COMPARE(ws.Target.ExecLine, -1);
        QCOMPARE(Paper(text, 55), Maroon);
        ws.Modified = false;
        QVERIFY(s->program.Main().close());
    }

    // Resting the mouse on SUM at the breakpoint shows its value as the stop left it: the
    // table's sum 264h in 8 bits.
    void hoverShowsASymbolsValueWhileHalted() {
        auto s = OpenHalted();
        QVERIFY(s);
        QsciScintilla& text = s->Text();
        CHECKED(s->FocusText());
        int line = 0;
        for (int l = 1; l <= text.lines() && line == 0; ++l)
            if (text.text(l - 1).contains(QStringLiteral("movf    SUM, W")))
                line = l;
        QVERIFY(line > 0);
        text.ensureLineVisible(line - 1);
        const int column = static_cast<int>(text.text(line - 1).indexOf(QStringLiteral("SUM"))) + 1;
        const QPoint at = text.viewport()->mapToGlobal(PointOfLine(text, line, column));
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(at.x() - 20),
                                    QString::number(at.y()), QStringLiteral("mousemove"),
                                    QString::number(at.x()), QString::number(at.y())}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), Timeout);
        QCOMPARE(QToolTip::text(), QStringLiteral("SUM (0D) = 64h  100  01100100b"));
        Shot(s->Editor(), "editor-hover");
        s->Ws().Modified = false;
        QVERIFY(s->program.Main().close());
    }

    // While halted at line 54 of a short window, a click on an error about line 12 scrolls
    // line 12 into view and selects its first 80 columns, not its line end.
    void errorListClickWhileHaltedShowsItsLine() {
        auto s = OpenHalted();
        QVERIFY(s);
        QsciScintilla& text = s->Text();
        s->Editor().resize(600, 220);
        text.ensureLineVisible(53);
        QTRY_VERIFY(text.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE) > 20);
        {
            std::ofstream err(s->Path(QStringLiteral("counter84.ERR")).toStdString());
            err << "Error[113] " << s->source.toStdString()
                << " 12 : Symbol not previously "
                   "defined (X)\n";
        }
        s->program.Ui().Show(orb::View::ErrorList);
        auto* errors = s->program.Main().findChild<orb::ui::TfError*>();
        QVERIFY(errors && QTest::qWaitForWindowExposed(errors));
        QListWidget* list = errors->List();
        QTRY_COMPARE(list->count(), 1);
        // The click goes to the window on top at that place: the list is brought up until a
        // click reaches it (a view the project reopens may come up over it at first).
        const QRect row = list->visualItemRect(list->item(0));
        int fromLine = -1, fromIndex = -1, toLine = -1, toIndex = -1;
        for (int attempt = 0; attempt < 3 && fromLine != 11; ++attempt) {
            errors->raise();
            errors->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(errors));
            Click(*list->viewport(), QPoint(row.left() + 20, row.center().y()));
            (void)QTest::qWaitFor(
                [&] {
                    text.getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
                    return fromLine == 11;
                },
                2000);
        }
        QCOMPARE(fromLine, 11);
        QCOMPARE(toLine, 11);
        QCOMPARE(fromIndex, 0);
        QCOMPARE(toIndex, std::min(80, text.lineLength(11) - 1));
        const long first = text.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        const long shown = text.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        QVERIFY(11 >= first && 11 < first + shown);
        QTRY_COMPARE(s->Editor().Panel(0).text().section(QLatin1Char(':'), 0, 0),
                     QStringLiteral("12"));
        s->Ws().Modified = false;
        QVERIFY(s->program.Main().close());
    }

    void doubleClickDialogPlacesAndTheSaveKey() {
        auto s = OpenHalted();
        QVERIFY(s);
        QsciScintilla& text = s->Text();
        orb::app::Workspace& ws = s->Ws();
        // A breakpoint's double click selects nothing.
        CHECKED(s->FocusText());
        text.ensureLineVisible(47);
        Click(*text.viewport(), PointOfLine(text, 48), 2);
        QTRY_COMPARE(int(ws.LineBreakpoints[48]), 1);
        QTest::qWait(200);
        QVERIFY(!text.hasSelectedText());

        // Register Modify opens over the file register window whose cell was double clicked.
        s->Action("mViewFileRegisters")->trigger();
        auto* file = s->program.Main().findChild<orb::ui::TfFileReg*>();
        QVERIFY(file && QTest::qWaitForWindowExposed(file));
        file->move(520, 400);
        QTRY_COMPARE(file->frameGeometry().topLeft(), QPoint(520, 400));
        file->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(file));
        QRect dialogFrame;
        {
            ModalWatch watch([&](QWidget* dialog) {
                dialogFrame = dialog->frameGeometry();
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            orb::ui::RegisterGrid& grid = file->Grid();
            Click(*grid.viewport(), grid.visualItemRect(grid.item(1, 3)).center(), 2);
            QTRY_VERIFY(!dialogFrame.isEmpty());
        }
        QVERIFY2(file->frameGeometry().contains(dialogFrame.center()),
                 qPrintable(
                     QStringLiteral("dialog at %1,%2").arg(dialogFrame.x()).arg(dialogFrame.y())));

        // Add Watch from the editor's context menu opens over the editor.
        s->Editor().move(60, 200);
        QTRY_COMPARE(s->Editor().frameGeometry().topLeft(), QPoint(60, 200));
        CHECKED(s->FocusText());
        text.setCursorPosition(0, 0);
        QAction* addWatch = nullptr;
        for (QAction* a : s->Editor().ContextMenu().actions())
            if (a->text().contains(QStringLiteral("Add Watch")))
                addWatch = a;
        QVERIFY(addWatch);
        addWatch->trigger();
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = QApplication::activeWindow()) && dialog != &s->Editor());
        QTRY_VERIFY(dialog->frameGeometry() != dialog->geometry());
        QVERIFY(s->Editor().frameGeometry().contains(dialog->frameGeometry().center()));
        dialog->close();

        // Ctrl+S saves the source.
        CHECKED(s->FocusText());
        text.setCursorPosition(0, 0);
        Press(QStringLiteral("semicolon"));
        QTRY_VERIFY(ws.Modified);
        Press(QStringLiteral("ctrl+s"));
        QTRY_VERIFY(!ws.Modified);
        QFile asm_(s->source);
        QVERIFY(asm_.open(QIODevice::ReadOnly));
        QVERIFY(asm_.readAll().startsWith(";;"));
        QVERIFY(s->program.Main().close());
    }
};

} // namespace

QTEST_MAIN(EditorX11Test)
#include "editor_x11_test.moc"
