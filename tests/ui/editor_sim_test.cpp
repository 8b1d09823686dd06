// The editor window in the whole program against the simulated emulator: the 14-bit demo
// project's source with a breakpoint line drawn maroon, and after Go the halt line on that
// breakpoint drawn blue. With ORB_EDITOR_SHOTS set to a folder, the window is saved there
// as editor-breakpoint.png and editor-halted.png at the two moments.

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>

#include "orb/core/app/device_table.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/simulator_run.h"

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

class EditorSimTest : public QObject {
    Q_OBJECT

private slots:
    void breakpointLineThenHaltLine() {
#ifndef TARNWICK_SIM_PATH
        QSKIP("the simulated emulator is not built");
#else
        qputenv("TARNWICK_SIM", TARNWICK_SIM_PATH);
        QFile::remove(QString::fromLocal8Bit(qgetenv("ORB_INI")));
        QTemporaryDir project;
        for (const char* ext : {".asm", ".cod", ".hex", ".lst"}) {
            const QString name = QStringLiteral("counter84") + QString::fromUtf8(ext);
            const QString from = QString::fromUtf8(ext) == QStringLiteral(".asm")
                                     ? QStringLiteral(ORB_EXAMPLES_SOURCE) + "/" + name
                                     : QStringLiteral(ORB_EXAMPLES_BUILT) + "/" + name;
            QVERIFY2(QFile::copy(from, project.filePath(name)), qPrintable(from));
        }

        orb::ui::Program program;
        QCOMPARE(program.Start(), 0);
        orb::emulator::SimulatorProcess simulator;
        QCOMPARE(orb::ui::StartSimulatorRun(program, simulator, {"XX", {}}), 0);
        orb::app::Workspace& ws = program.Workspace();
        QVERIFY(ws.EmulatorFound);

        // The project as Open Project leaves it, already built by gpasm.
        ws.Config.DeviceName = "F84";
        ws.Config.SourceType = 1;
        QVERIFY(orb::app::LoadDeviceInfo(ws).Ok());
        ws.SourceFileName = project.filePath(QStringLiteral("counter84.asm")).toStdString();
        ws.EditorTabCaptions = {"counter84.asm"};
        QVERIFY(orb::loaders::LoadDebugInfo(ws, program.Ui()));
        ws.NeedsBuild = false;
        ws.NeedsBringUp = true;
        program.Ui().Show(orb::View::Editor);
        auto* editor = dynamic_cast<orb::ui::TfEditor*>(program.Ui().Editor());
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        editor->resize(760, 560);

        int line = 0;
        for (int l = 1; l <= editor->LineCount(); ++l)
            if (editor->LineText(l).find("call    accumulate") != std::string::npos)
                line = l;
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
};

} // namespace

QTEST_MAIN(EditorSimTest)
#include "editor_sim_test.moc"
