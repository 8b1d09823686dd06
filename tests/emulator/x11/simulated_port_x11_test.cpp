// The simulated port as a user meets it, on a real X server with a window manager: ORB
// started from its command line as main() starts it (no --simulator), with an ORB.INI that
// makes COM1 simulated or with none at all (the first run's question), keys pressed in the
// editor, the simulator killed under a halted program and File > Reset Tarnwick; and what
// start-up leaves on the status line when nothing answers, or when it opens a program file.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include <Qsci/qsciscintilla.h>

#include "orb/core/app/workspace.h"
#include "orb/core/emulator/simulated_port.h"
#include "orb/ui/comm_error_dialog.h"
#include "orb/ui/command_line.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/status_line.h"
#include "tests/support/modal_dialogs.h"

namespace {

using orb::testing::ModalAnswers;
using orb::testing::Press;
using orb::testing::UnexpectedModals;

constexpr int Timeout = 20000; // a build, a search that times out and a run on a busy machine

// ORB as main() makes it, for a command line.
struct Orb {
    orb::ui::Program Program;

    explicit Orb(const orb::ui::CommandLine& line) {
        if (Program.Start(orb::ui::FirstOpenOf(line)) == 0) {
            started = true;
            orb::ui::RunCommandLine(Program, line);
        }
    }
    ~Orb() {
        if (started) {
            Program.Workspace().Modified = false;
            Program.Main().close();
        }
    }
    bool started = false;

    orb::app::Workspace& Ws() { return Program.Workspace(); }
    orb::ui::TfMain& Main() { return Program.Main(); }
    QString Title() { return Main().windowTitle(); }
    QString Status() { return Main().Status().text(); }
    orb::StatusColour StatusColour() { return Main().Status().Colour(); }
    orb::ui::TfEditor& Editor() { return *dynamic_cast<orb::ui::TfEditor*>(Program.Ui().Editor()); }
    pid_t SimulatorPid() { return Program.SimulatedPort().Simulator().Pid(); }
    QAction* Action(const char* name) {
        return Main().findChild<QAction*>(QString::fromLatin1(name));
    }
    // A key pressed in the editor, made the active window first.
    bool Key(Qt::Key key) {
        if (!Editor().isActiveWindow()) {
            Editor().activateWindow();
            if (!QTest::qWaitForWindowActive(&Editor()))
                return false;
        }
        QTest::keyClick(&Editor().EditText(), key);
        return true;
    }
};

bool ProcessExists(pid_t pid) {
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

class SimulatedPortX11Test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString ini_ = QString::fromLocal8Bit(qgetenv("ORB_INI"));

    // A fresh copy of the example project (and its built program files); ORB.INI gets the
    // lines given, or is removed when there are none.
    QString FreshProject(const QStringList& iniLines) {
        dir_ = std::make_unique<QTemporaryDir>();
        for (const char* ext : {".asm", ".PRJ", ".cod", ".hex"})
            QFile::copy(QStringLiteral(EXAMPLES_DIR "/counter84") + QLatin1String(ext),
                        dir_->filePath(QStringLiteral("counter84") + QLatin1String(ext)));
        QFile::remove(ini_);
        if (!iniLines.isEmpty()) {
            QFile file(ini_);
            if (file.open(QIODevice::WriteOnly))
                file.write((QStringLiteral("[ORB]\r\n") + iniLines.join(QStringLiteral("\r\n")) +
                            QStringLiteral("\r\n"))
                               .toLatin1());
        }
        return dir_->filePath(QStringLiteral("counter84.asm"));
    }
    static orb::ui::CommandLine Opening(const QString& file) {
        orb::ui::CommandLine line;
        line.Load = file;
        return line;
    }
    QString IniText() {
        QFile file(ini_);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    void GoToBreakpoint(Orb& orb) {
        QVERIFY(orb.Key(Qt::Key_F5));
        QTRY_COMPARE_WITH_TIMEOUT(orb.Status(), QStringLiteral("Status: User breakpoint at 0020."),
                                  Timeout);
    }

    std::unique_ptr<UnexpectedModals> unexpected_;

private slots:
    void initTestCase() {
        qputenv("TARNWICK_SIM", TARNWICK_SIM_PATH);
        unexpected_ = std::make_unique<UnexpectedModals>();
    }
    void cleanup() {
        const QStringList seen = std::exchange(unexpected_->Seen, {});
        QVERIFY2(seen.isEmpty(), qPrintable(QStringLiteral("unexpected dialogs: ") +
                                            seen.join(QStringLiteral("; "))));
    }

    // COMDEV1=sim: the simulator starts with ORB, F5 reaches the breakpoint; killed, the
    // communication error says so in words, and Reset Tarnwick starts a new one.
    void simulatedPortRunsKilledAndReset() {
        const QString source = FreshProject({QStringLiteral("COMDEV1=sim")});
        Orb orb(Opening(source));
        QVERIFY(orb.started);
        QTRY_COMPARE_WITH_TIMEOUT(
            orb.Title(), QStringLiteral("Brenmark Design Environment - Tarnwick XX on COM1"),
            Timeout);
        QCOMPARE(orb.Status(), QStringLiteral("Status: Ready."));
        QVERIFY(QTest::qWaitForWindowExposed(&orb.Editor()));
        GoToBreakpoint(orb);
        if (QTest::currentTestFailed())
            return;

        const pid_t first = orb.SimulatorPid();
        QVERIFY(first > 0);
        QCOMPARE(kill(first, SIGKILL), 0);
        QString lineEnd;
        QString statusBehind;
        QString failureWords;
        bool expandedOnScreen = false;
        orb::StatusColour colourBehind = orb::StatusColour::Normal;
        {
            ModalAnswers answers([&](QWidget* dialog) {
                if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("LineEnd")))
                    lineEnd = label->isVisible() ? label->text() : QString();
                statusBehind = orb.Status();
                colourBehind = orb.StatusColour();
                // Info uncovers what failed; the grown dialog stays on the screen.
                dialog->findChild<QPushButton*>(QStringLiteral("InfoBtn"))->click();
                if (auto* failure = dialog->findChild<QLabel*>(QStringLiteral("Failure")))
                    failureWords = failure->text();
                const QRect screen = dialog->screen()->availableGeometry();
                for (int i = 0; i < 50 && !screen.contains(dialog->frameGeometry()); ++i)
                    QTest::qWait(20);
                expandedOnScreen = screen.contains(dialog->frameGeometry());
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            QVERIFY(orb.Key(Qt::Key_F5));
            QTRY_COMPARE_WITH_TIMEOUT(answers.Texts.size(), 1, Timeout);
            QCOMPARE(answers.Texts.front(), QStringLiteral("Commuication Error"));
            QTRY_VERIFY_WITH_TIMEOUT(!orb.Ws().Busy, Timeout);
        }
        QCOMPARE(lineEnd, QStringLiteral("The simulated emulator has ended (killed by signal 9)."));
        QCOMPARE(failureWords, QStringLiteral("Line gone: ") + lineEnd);
        QVERIFY(expandedOnScreen);
        QCOMPARE(statusBehind, QStringLiteral("Status: Communication Error!"));
        QCOMPARE(colourBehind, orb::StatusColour::Error);
        QVERIFY2(!ProcessExists(first), "the killed simulator is reaped, not left a zombie");
        QVERIFY(!orb.Ws().EmulatorFound);

        orb.Action("mFileResetEmulator")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(orb.Ws().EmulatorFound, Timeout);
        QVERIFY(orb.SimulatorPid() > 0 && orb.SimulatorPid() != first);
        GoToBreakpoint(orb);
    }

    // No ORB.INI and nothing answering: the question names the model; Yes makes a port
    // simulated, saves it, and the command goes on on it.
    void firstRunQuestionYesSavesAndUsesTheSimulatedPort() {
        const QString source = FreshProject({});
        ModalAnswers answers(Press(QMessageBox::Yes));
        Orb orb(Opening(source));
        QVERIFY(orb.started);
        QTRY_VERIFY_WITH_TIMEOUT(orb.Title().contains(QStringLiteral("Tarnwick XX on COM")),
                                 Timeout);
        QCOMPARE(answers.Texts.size(), 1);
        const QString question = answers.Texts.front();
        QVERIFY2(
            question.contains(QStringLiteral("Use the simulated emulator instead, a Tarnwick XX "
                                             "on COM")),
            qPrintable(question));
        const int port = orb.Ws().Config.ComPort;
        QVERIFY(question.contains(QStringLiteral("on COM%1?").arg(port)));
        const QString ini = IniText();
        QVERIFY2(ini.contains(QStringLiteral("COMDEV%1=sim").arg(port)), qPrintable(ini));
        QVERIFY2(ini.contains(QStringLiteral("COM=%1").arg(port)), qPrintable(ini));
        QVERIFY(orb.SimulatorPid() > 0);
        GoToBreakpoint(orb);
    }

    // A project and no answering emulator: the search's reason, and the ORB.INI report
    // beside it, stay when the window manager activates the editor, until the user does
    // something.
    void startupReasonStaysUntilTheUserActs() {
        // COM1 has nothing behind it; COM2 is a serial line of this machine (where an
        // emulator could be, so the simulated one is not offered).
        QTemporaryDir other;
        const int line = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(line >= 0 && grantpt(line) == 0 && unlockpt(line) == 0);
        const QString device = QString::fromLocal8Bit(ptsname(line));
        const QString source = FreshProject({QStringLiteral("PRODID=85"), QStringLiteral("COM=9"),
                                             QStringLiteral("COMDEV1=") + other.filePath("none"),
                                             QStringLiteral("COMDEV2=") + device});
        Orb orb(Opening(source));
        QVERIFY(orb.started);
        const QString reason =
            QStringLiteral(
                "Status: Tarnwick not found! Use File.Tarnwick Setup. Unreadable COM in ") +
            QFileInfo(ini_).fileName() + QStringLiteral(": default used");
        QTRY_COMPARE_WITH_TIMEOUT(orb.Status(), reason, Timeout);
        QVERIFY(QTest::qWaitForWindowActive(&orb.Editor()));
        orb.Main().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&orb.Main()));
        orb.Editor().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&orb.Editor()));
        QTest::qWait(200);
        QCOMPARE(orb.Status(), reason);
        QCOMPARE(orb.StatusColour(), orb::StatusColour::Error);

        // A key in the editor is the user acting: the next activation shows its state again.
        QTest::keyClick(&orb.Editor().EditText(), Qt::Key_Down);
        orb.Main().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&orb.Main()));
        orb.Editor().activateWindow();
        QTRY_COMPARE(orb.Status(), QStringLiteral("Status: Ready."));
        close(line);
    }

    // A COD file on the command line looks for the emulator first, as Open Other does.
    void programFileLooksForTheEmulatorFirst() {
        FreshProject(
            {QStringLiteral("COM=1"), QStringLiteral("PRODID=85"), QStringLiteral("COMDEV1=sim")});
        orb::ui::CommandLine line = Opening(dir_->filePath(QStringLiteral("counter84.cod")));
        line.Device = QStringLiteral("F84");
        Orb orb(line);
        QVERIFY(orb.started);
        QTRY_COMPARE_WITH_TIMEOUT(
            orb.Title(), QStringLiteral("Brenmark Design Environment - Tarnwick XX on COM1"),
            Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(orb.Status(), QStringLiteral("Status: Ready."), Timeout);
        QVERIFY(orb.Action("mFileResetEmulator")->isEnabled());
        QVERIFY(orb.Action("mRunGo")->isEnabled());
        QCOMPARE(orb.Program.Workspace().Config.DeviceName, std::string("F84"));
    }
};

} // namespace

QTEST_MAIN(SimulatedPortX11Test)
#include "simulated_port_x11_test.moc"
