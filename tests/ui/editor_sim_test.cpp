// The editor window in the whole program against the simulated emulator: the 14-bit demo
// project's source with a breakpoint line drawn maroon, and after Go the halt line on that
// breakpoint drawn blue; Run to Cursor to the caret's line on each emulator model. With
// ORB_EDITOR_SHOTS set to a folder, the window is saved there as editor-breakpoint.png and
// editor-halted.png at the two moments.

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "orb/core/app/command_groups.h"
#include "orb/core/app/device_table.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/views/breakpoint_list.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/simulator_run.h"
#include "orb/ui/status_line.h"

namespace {

// The colour drawn behind the first character of a 1-based line.
QColor LineBackground(QsciScintilla& view, int line) {
    const long pos = view.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1);
    const long x = view.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos);
    const long y = view.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos);
    const long height = view.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line - 1);
    const QImage image = view.viewport()->grab().toImage();
    const QPoint spot(static_cast<int>(x) + 2, static_cast<int>(y + height / 2));
    return image.pixelColor(spot * image.devicePixelRatio());
}

void Shot(QWidget& window, const char* name) {
    const QByteArray dir = qgetenv("ORB_EDITOR_SHOTS");
    if (!dir.isEmpty())
        window.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromUtf8(name)));
}

// The first line of the source that holds text, or 0.
int LineWith(orb::ui::TfEditor& editor, const std::string& text) {
    for (int l = 1; l <= editor.LineCount(); ++l)
        if (editor.LineText(l).find(text) != std::string::npos)
            return l;
    return 0;
}

#ifdef TARNWICK_SIM_PATH
// ORB on the simulated emulator with an example project as Open Project leaves it, already
// built by gpasm: the source in the editor, its debug information loaded, not yet brought up.
struct BuiltProject {
    QTemporaryDir Dir;
    orb::ui::Program Program;
    orb::ui::TfEditor* Editor = nullptr;

    // name: the example's base name; device: its DEVICE setting. False (said) on a failure.
    bool Open(const QString& name, const std::string& device,
              const orb::ui::SimulatorOptions& model) {
        qputenv("TARNWICK_SIM", TARNWICK_SIM_PATH);
        // An ORB.INI of a user who has placed the editor: no first-run layout comes later to
        // move and resize the windows under the test's pixel reads.
        QFile ini(QString::fromLocal8Bit(qgetenv("ORB_INI")));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            ini.write("[ORB]\r\nEDIT=1,82,760,560\r\n") < 0) {
            qWarning("cannot write %s", qPrintable(ini.fileName()));
            return false;
        }
        ini.close();
        for (const char* ext : {".asm", ".cod", ".hex", ".lst"}) {
            const QString file = name + QString::fromUtf8(ext);
            const QString from = QString::fromUtf8(ext) == QStringLiteral(".asm")
                                     ? QStringLiteral(ORB_EXAMPLES_SOURCE) + "/" + file
                                     : QStringLiteral(ORB_EXAMPLES_BUILT) + "/" + file;
            if (!QFile::copy(from, Dir.filePath(file))) {
                qWarning("cannot copy %s", qPrintable(from));
                return false;
            }
        }
        if (Program.Start() != 0 || orb::ui::StartSimulatorRun(Program, model) != 0)
            return false;
        orb::app::Workspace& ws = Program.Workspace();
        ws.Config.DeviceName = device;
        ws.Config.SourceType = 1;
        if (!ws.EmulatorFound || !orb::app::LoadDeviceInfo(ws).Ok())
            return false;
        ws.SourceFileName = Dir.filePath(name + QStringLiteral(".asm")).toStdString();
        ws.EditorTabCaptions = {(name + QStringLiteral(".asm")).toStdString()};
        if (!orb::loaders::LoadDebugInfo(ws, Program.Ui()))
            return false;
        ws.NeedsBuild = false;
        ws.NeedsBringUp = true;
        orb::app::EnableRunCommands(ws, Program.Ui());
        Program.Ui().Show(orb::View::Editor);
        Editor = dynamic_cast<orb::ui::TfEditor*>(Program.Ui().Editor());
        if (!Editor || !QTest::qWaitForWindowExposed(Editor))
            return false;
        Editor->resize(760, 560);
        return true;
    }
};
#endif

// No breakpoint of any kind is left: no line flag, no planted word, no row in the list.
bool NoBreakpoints(const orb::app::Workspace& ws) {
    return std::all_of(ws.LineBreakpoints.begin(), ws.LineBreakpoints.end(),
                       [](std::uint8_t flag) { return flag == 0; }) &&
           std::all_of(ws.ProgramImage.begin(), ws.ProgramImage.end(),
                       [](const orb::app::ProgramWord& w) { return w.Breakpoint == 0; }) &&
           orb::views::BreakpointRows(ws).empty();
}

class EditorSimTest : public QObject {
    Q_OBJECT

private slots:
    void breakpointLineThenHaltLine() {
#ifndef TARNWICK_SIM_PATH
        QSKIP("the simulated emulator is not built");
#else
        BuiltProject built;
        QVERIFY(built.Open(QStringLiteral("counter84"), "F84", {"XX", {}}));
        orb::ui::Program& program = built.Program;
        orb::app::Workspace& ws = program.Workspace();
        orb::ui::TfEditor* editor = built.Editor;

        const int line = LineWith(*editor, "call    accumulate");
        QVERIFY(line > 0);
        QVERIFY(orb::loaders::AddressOfLine(ws, line) >= 0);

        // A double click on the line sets its breakpoint.
        QsciScintilla& text = editor->EditText();
        editor->GoToLine(line, false, true);
        emit text.SCN_DOUBLECLICK(
            static_cast<int>(text.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1)),
            line - 1, 0);
        QCOMPARE(int(ws.LineBreakpoints[line]), 1);
        QCoreApplication::processEvents();
        QCOMPARE(LineBackground(text, line), QColor(128, 0, 0));
        Shot(*editor, "editor-breakpoint.png");

        // A double click on the margin toggles the breakpoint of its line, here on and off.
        const long marginY = text.SendScintilla(
            QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL,
            text.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 2));
        const QPoint margin(5, static_cast<int>(marginY) + 3);
        for (int expected : {1, 0}) {
            QTest::mouseDClick(text.viewport(), Qt::LeftButton, {}, margin);
            QCOMPARE(int(ws.LineBreakpoints[line - 1]), expected);
        }

        // Go: the program is downloaded, runs and stops on the breakpoint.
        program.Debug().mRunGoClick();
        QTRY_COMPARE_WITH_TIMEOUT(ws.Target.ExecLine, line, 10000);
        QVERIFY(!ws.NeedsBringUp);
        QCoreApplication::processEvents();
        QCOMPARE(LineBackground(text, line), QColor(0, 0, 255));
        QCOMPARE(LineBackground(text, line - 1), text.paper());
        QVERIFY(editor->windowTitle().startsWith(QStringLiteral("Debugging")));
        Shot(*editor, "editor-halted.png");

        // Maximised, the editor fills the screen below the main window strip.
        editor->showMaximized();
        QTRY_VERIFY(!editor->isMaximized());
        const QRect strip = program.Main().frameGeometry();
        const QRect screen = editor->screen()->availableGeometry();
        QTRY_COMPARE(editor->frameGeometry().top(), strip.bottom() + 1);
        QCOMPARE(editor->frameGeometry().width(), screen.width());
        QCOMPARE(editor->frameGeometry().bottom(), screen.bottom());

        ws.Modified = false;
        QVERIFY(program.Main().close());
#endif
    }

    // Run to Cursor from the caret's line on each model: F12, then the editor's pop-up
    // menu; the run stops there and leaves no breakpoint behind. Where the emulator counts
    // cycles the stopwatch shows them since the point the user set.
    void runToCursorReachesTheCaretLine_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("first");  // text of the line F12 runs to
        QTest::addColumn<QString>("second"); // text of the line the pop-up menu runs to
        QTest::newRow("5X") << "5X" << QStringList{} << "walker54"
                            << "54"
                            << "movwf   PORTB"
                            << "incf    PASSES, F";
        QTest::newRow("XX") << "XX" << QStringList{} << "counter84"
                            << "F84"
                            << "movwf   PORTB"
                            << "addwf   SUM, F";
        QTest::newRow("HALVARD") << "HALVARD"
                                 << QStringList{"--family-pod", "2", "--member-pod", "1"}
                                 << "counter84"
                                 << "F84"
                                 << "movwf   PORTB"
                                 << "addwf   SUM, F";
    }
    void runToCursorReachesTheCaretLine() {
#ifndef TARNWICK_SIM_PATH
        QSKIP("the simulated emulator is not built");
#else
        QFETCH(QString, model);
        QFETCH(QStringList, args);
        QFETCH(QString, project);
        QFETCH(QString, device);
        QFETCH(QString, first);
        QFETCH(QString, second);
        std::vector<std::string> simArgs;
        for (const QString& a : args)
            simArgs.push_back(a.toStdString());
        BuiltProject built;
        QVERIFY(built.Open(project, device.toStdString(), {model.toStdString(), simArgs}));
        orb::app::Workspace& ws = built.Program.Workspace();
        orb::ui::TfEditor& editor = *built.Editor;
        orb::ui::TfMain& main = built.Program.Main();
        const bool counts = model == QStringLiteral("HALVARD");
        QCOMPARE(main.MenuAction(orb::app::Command::RunResetStopwatch)->isVisible(), counts);

        // F12 on the caret's line brings the emulator up and runs there.
        const int firstLine = LineWith(editor, first.toStdString());
        QVERIFY(firstLine > 0);
        editor.GoToLine(firstLine, false, true);
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        QTRY_COMPARE(ws.EditorLine, firstLine); // the view reports the caret as it repaints
        QTest::keyClick(&editor.EditText(), Qt::Key_F12);
        QTRY_COMPARE_WITH_TIMEOUT(ws.Target.ExecLine, firstLine, 10000);
        const int firstAddress = orb::loaders::AddressOfLine(ws, firstLine);
        QCOMPARE(main.Status().text(),
                 QString::asprintf("Status: Cursor reached at %04X.", firstAddress));
        QCOMPARE(ws.Target.ProgramCounter, firstAddress);
        QVERIFY(NoBreakpoints(ws));
        QCoreApplication::processEvents();
        QCOMPARE(LineBackground(editor.EditText(), firstLine), QColor(0, 128, 0));

        QLabel& stopwatch = editor.Panel(4);
        QCOMPARE(stopwatch.isVisible(), counts);
        if (counts) {
            // Counted from the start like the total, until Run > Reset Stopwatch.
            QVERIFY(stopwatch.text().startsWith(editor.Panel(3).text() + " : "));
            main.MenuAction(orb::app::Command::RunResetStopwatch)->trigger();
            QVERIFY2(stopwatch.text().startsWith(QStringLiteral("0 : ")),
                     qPrintable(stopwatch.text()));
        }

        // The pop-up menu's Run to Cursor, on another line.
        const int secondLine = LineWith(editor, second.toStdString());
        QVERIFY(secondLine > 0);
        editor.GoToLine(secondLine, false, true);
        QAction* popupItem = nullptr;
        for (QAction* action : editor.ContextMenu().actions())
            if (action->text() == QStringLiteral("Run to C&ursor"))
                popupItem = action;
        QVERIFY(popupItem);
        popupItem->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(ws.Target.ExecLine, secondLine, 10000);
        QVERIFY(main.Status().text().startsWith(QStringLiteral("Status: Cursor reached at ")));
        QVERIFY(NoBreakpoints(ws));
        if (counts) {
            // The run since the reset, which is the last run's count.
            QCOMPARE(stopwatch.text(), editor.Panel(2).text());
            QTest::mouseClick(&stopwatch, Qt::LeftButton);
            QVERIFY2(stopwatch.text().startsWith(QStringLiteral("0 : ")),
                     qPrintable(stopwatch.text()));
        }
        ws.Modified = false;
        QVERIFY(main.close());
#endif
    }
};

} // namespace

QTEST_MAIN(EditorSimTest)
#include "editor_sim_test.moc"
