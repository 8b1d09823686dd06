// The project commands in the whole program, driven through the main window's menu with the
// real editor, file dialog and Project Information dialog: a project file keeps the
// project's own values through what the user cancels or leaves unchanged (and through a
// run on the simulator), and Cancel on the close question keeps the project and its
// commands.

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "orb/core/app/workspace.h"
#include "orb/core/project/project.h"
#include "orb/core/project/project_file.h"
#include "orb/ui/config_dialog.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/simulator_run.h"
#include "tests/support/project_settings.h"
#include "tests/support/temp_dir.h"

using orb::app::Command;

namespace {

// Presses key on the next modal window of class T once it is up; name gets its class name.
template <class T> void PressOnNextModal(Qt::Key key, QString* name = nullptr) {
    QTimer::singleShot(0, [key, name] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            PressOnNextModal<T>(key, name);
            return;
        }
        if (name)
            *name = QString::fromLatin1(w->metaObject()->className());
        if (qobject_cast<T*>(w))
            QTest::keyClick(w, key);
        else
            w->close(); // not the one expected: the check below fails by its name
    });
}

// ORB on a fresh ORB.INI whose COM1 leads nowhere (so the search for an emulator ends at
// once, and the simulated emulator is not offered: SIMOFFER=0), with a project x.asm whose project
// file holds settings that all differ from ORB.INI's, a watch and a breakpoint.
struct Session {
    QTemporaryDir dir;
    std::string source;
    std::string projectFile;
    std::string before; // the project file as written
    std::unique_ptr<orb::ui::Program> program;

    explicit Session(std::uint8_t productId = orb::app::Product5X) {
        const QString ini = QString::fromLocal8Bit(qgetenv("ORB_INI"));
        QFile::remove(ini);
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly))
            file.write(
                ("[ORB]\nSIMOFFER=0\nCOMDEV1=" + dir.filePath(QStringLiteral("no-port")) + "\n")
                    .toLocal8Bit());
        file.close();

        source = dir.filePath(QStringLiteral("x.asm")).toStdString();
        QFile asmFile(QString::fromStdString(source));
        if (asmFile.open(QIODevice::WriteOnly))
            asmFile.write("\tnop\n\tnop\n");
        asmFile.close();

        auto own = std::make_unique<orb::app::Workspace>();
        own->SourceFileName = source;
        orb::app::Settings& s = own->Config;
        orb::testing::FillProjectSettings(s);
        s.ProductId = productId;
        own->WatchTable[0] = {"COUNT", 0xF0, 0x0C, 0, 0, 0};
        own->LineBreakpoints[2] = 1;
        projectFile = orb::project::ProjectFileName(source);
        (void)orb::project::WriteProjectFile(*own, s, {}, 2);
        before = orb::testing::ReadFile(projectFile);

        program = std::make_unique<orb::ui::Program>();
    }

    bool Start() { return program->Start() == 0; }
    bool Open() { return program->Project().OpenFromCommandLine(source); }
    orb::ui::TfMain& Main() { return program->Main(); }
    orb::ui::TfEditor* Editor() { return dynamic_cast<orb::ui::TfEditor*>(program->Ui().Editor()); }
    void Choose(Command command) { Main().MenuAction(command)->trigger(); }
    std::string ProjectFileNow() const { return orb::testing::ReadFile(projectFile); }
};

} // namespace

class ProjectWindowTest : public QObject {
    Q_OBJECT

private slots:
    void cancelOnTheCloseQuestionKeepsTheProjectAndItsCommands() {
        Session s;
        QVERIFY(s.Start());
        QVERIFY(s.Open());
        orb::ui::TfEditor* editor = s.Editor();
        QVERIFY(editor && editor->isVisible());
        QTest::keyClicks(&editor->EditText(), QStringLiteral("x"));
        QVERIFY(s.program->Workspace().Modified);

        QString asked;
        PressOnNextModal<QMessageBox>(Qt::Key_Escape, &asked);
        s.Choose(Command::FileCloseProject);
        QCOMPARE(asked, QStringLiteral("QMessageBox"));
        QVERIFY(editor->isVisible());
        for (Command c : {Command::FileCloseProject, Command::FilePrint, Command::FileProjectInfo})
            QVERIFY2(s.Main().MenuAction(c)->isEnabled(),
                     qPrintable(s.Main().MenuAction(c)->text()));

        // No this time: the project closes and its commands go.
        PressOnNextModal<QMessageBox>(Qt::Key_N);
        s.Choose(Command::FileCloseProject);
        QVERIFY(!editor->isVisible());
        QVERIFY(!s.Main().MenuAction(Command::FileCloseProject)->isEnabled());
        QCOMPARE(s.ProjectFileNow(), s.before);
    }

    void projectInformationOkAndACancelledOpenOtherChangeNothing() {
        Session s;
        QVERIFY(s.Start());
        QVERIFY(s.Open());
        QCOMPARE(int(s.program->Workspace().Config.Font), 12);

        QString shown;
        PressOnNextModal<orb::ui::TfConfig>(Qt::Key_Return, &shown);
        s.Choose(Command::FileProjectInfo);
        QCOMPARE(shown, QStringLiteral("orb::ui::TfConfig"));
        QCOMPARE(s.ProjectFileNow(), s.before);

        PressOnNextModal<QFileDialog>(Qt::Key_Escape, &shown);
        s.Choose(Command::FileOpenOther);
        QCOMPARE(shown, QStringLiteral("QFileDialog"));
        QVERIFY(s.Editor()->isVisible());
        QCOMPARE(s.program->Workspace().SourceFileName, s.source);
        QCOMPARE(int(s.program->Workspace().Config.Tab), 4);

        s.Choose(Command::FileCloseProject);
        QVERIFY(!s.Editor()->isVisible());
        QCOMPARE(s.ProjectFileNow(), s.before);
    }

    // orb --simulator XX with a project made for a 5X on COM2 at 38400 baud: the run works
    // on its own port and model, and the project file keeps the project's.
    void aSimulatorRunsChoicesStayOutOfTheProjectFile() {
#ifndef TARNWICK_SIM_PATH
        QSKIP("the simulated emulator is not built");
#else
        qputenv("TARNWICK_SIM", TARNWICK_SIM_PATH);
        Session s(orb::app::Product5X);
        QVERIFY(s.Start());
        QCOMPARE(orb::ui::StartSimulatorRun(*s.program, {"XX", {}}), 0);
        QVERIFY(s.Open());
        const orb::app::Workspace& ws = s.program->Workspace();
        QVERIFY(ws.EmulatorFound);
        QCOMPARE(int(ws.Config.ProductId), int(orb::app::ProductXX));
        QCOMPARE(int(ws.Config.ComPort), 1);

        PressOnNextModal<orb::ui::TfConfig>(Qt::Key_Return);
        s.Choose(Command::FileProjectInfo);
        s.Choose(Command::FileCloseProject);
        QVERIFY(!s.Editor()->isVisible());
        QCOMPARE(s.ProjectFileNow(), s.before);
        QVERIFY(s.Main().close());
#endif
    }
};

QTEST_MAIN(ProjectWindowTest)
#include "project_window_test.moc"
