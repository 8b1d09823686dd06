// Start-up: the fatal DEVICE.TBL checks with their boxes and exit status, and a normal start
// that brings up the main window over ORB_HOME's table and a fresh ORB.INI.

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/ui/about_box.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/simulator_run.h"
#include "orb/ui/status_line.h"
#include "tests/support/recording_ui_port.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Closes the next modal window once it is up, keeping its class name and text.
struct ModalCloser {
    QString ClassName;
    QString Text;

    void Arm() {
        QTimer::singleShot(0, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) {
                Arm();
                return;
            }
            ClassName = QString::fromLatin1(w->metaObject()->className());
            if (auto* box = qobject_cast<QMessageBox*>(w))
                Text = box->text();
            QTest::keyClick(w, Qt::Key_Escape);
        });
    }
};

// Points ORB_HOME at dir for one test and puts the old value back afterwards.
struct OrbHome {
    QByteArray Saved = qgetenv("ORB_HOME");
    explicit OrbHome(const QString& dir) { qputenv("ORB_HOME", dir.toLocal8Bit()); }
    ~OrbHome() { qputenv("ORB_HOME", Saved); }
};

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void deviceTableMustBePresentAndCurrent_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message"); // empty: start-up goes on
        const QString notCurrent = QStringLiteral("ORB Fatal error: DEVICE.TBL not current!");
        QTest::newRow("missing") << false << QByteArray()
                                 << QStringLiteral("ORB Fatal error: DEVICE.TBL not found!");
        QTest::newRow("current, CR LF")
            << true << QByteArray("2.10\r\n[PIC16C54]\r\n") << QString();
        QTest::newRow("current, LF") << true << QByteArray("2.10\n") << QString();
        QTest::newRow("trailing space") << true << QByteArray("2.10 \r\n") << notCurrent;
        QTest::newRow("older") << true << QByteArray("2.1\r\n") << notCurrent;
        QTest::newRow("leading space") << true << QByteArray(" 2.10\r\n") << notCurrent;
        QTest::newRow("newer") << true << QByteArray("2.100\r\n") << notCurrent;
        QTest::newRow("empty file") << true << QByteArray() << notCurrent;
    }
    void deviceTableMustBePresentAndCurrent() {
        QFETCH(bool, present);
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        QTemporaryDir dir;
        if (present) {
            QFile table(dir.filePath(QStringLiteral("DEVICE.TBL")));
            QVERIFY(table.open(QIODevice::WriteOnly));
            table.write(contents);
        }
        orb::testing::RecordingUiPort ui;

        const int status = orb::ui::CheckDeviceTableAtStart(dir.path().toStdString() + "/", ui);

        if (message.isEmpty()) {
            QCOMPARE(status, 0);
            QVERIFY(ui.Messages.empty());
            QVERIFY(ui.Beeps.empty());
            return;
        }
        QVERIFY(status != 0);
        QCOMPARE(ui.Beeps, std::vector<orb::BeepKind>{orb::BeepKind::Warning});
        QCOMPARE(ui.Messages.size(), std::size_t(1));
        QCOMPARE(Q(ui.Messages[0].Text), message);
        QCOMPARE(ui.Messages[0].Icon, orb::MessageIcon::Error);
        QCOMPARE(ui.Messages[0].Buttons, orb::MessageButtons::Ok);
    }

    void startEndsWithTheFatalBoxWhenTheTableIsOld() {
        QTemporaryDir dir;
        QFile table(dir.filePath(QStringLiteral("DEVICE.TBL")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("2.1\r\n");
        table.close();
        OrbHome home(dir.path());
        ModalCloser closer;
        closer.Arm();

        orb::ui::Program program;
        QVERIFY(program.Start() != 0);

        QCOMPARE(closer.Text, QStringLiteral("ORB Fatal error: DEVICE.TBL not current!"));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), "no window comes up");
    }

    void startBringsUpTheMainWindow() {
        const QString ini = QString::fromLocal8Bit(qgetenv("ORB_INI"));
        QVERIFY(!ini.isEmpty());
        QFile::remove(ini);

        orb::ui::Program program;
        QCOMPARE(program.Start(), 0);

        orb::ui::TfMain& main = program.Main();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.windowTitle(), QStringLiteral("Brenmark Design Environment"));
        QCOMPARE(main.Status().text(),
                 QStringLiteral("Status: Use File.New Project or File.Open Project..."));
        QVERIFY(program.Workspace().ProgramDir.ends_with('/'));
        QVERIFY(
            QFile::exists(QString::fromStdString(program.Workspace().ProgramDir) + "DEVICE.TBL"));

        orb::app::SettingsStore store(ini.toStdString());
        QCOMPARE(store.ReadInt("COM"), 1);
        QCOMPARE(Q(store.ReadText("FREQ")), QStringLiteral("10000000"));

        // Help About opens the About box modally; Esc closes it.
        ModalCloser closer;
        closer.Arm();
        main.MenuAction(orb::app::Command::HelpAbout)->trigger();
        QCOMPARE(closer.ClassName, QStringLiteral("orb::ui::TfAbout"));

        main.move(20, 30);
        QCoreApplication::processEvents();
        QVERIFY(main.close());
        QVERIFY(program.Workspace().StopRequested);
        QCOMPARE(Q(store.ReadText("MAIN")).section(',', 0, 2), QStringLiteral("20,30,640"));
    }

    // What start-up does after the window (search, load, bring-up) runs from the event
    // loop on a window that is already on the screen, so its status texts are seen.
    void stepsAfterStartRunOnTheShownWindow() {
        QFile::remove(QString::fromLocal8Bit(qgetenv("ORB_INI")));
        orb::ui::Program program;
        QCOMPARE(program.Start(), 0);
        orb::ui::TfMain& main = program.Main();
        bool ran = false;
        bool exposed = false;
        QString status;
        program.AfterShown([&] {
            ran = true;
            exposed = main.windowHandle() && main.windowHandle()->isExposed();
            status = main.Status().text();
        });
        QVERIFY2(!ran, "not before the event loop has shown the window");
        QTRY_VERIFY(ran);
        QVERIFY(exposed);
        QCOMPARE(status, QStringLiteral("Status: Use File.New Project or File.Open Project..."));
        QVERIFY(main.close());
    }

    // The simulator's own settings reach it as they are: the USART's terminal by name or
    // through --sim-arg.
    void simulatorOptionsPassTheUsartThrough() {
        QCommandLineParser parser;
        orb::ui::AddSimulatorOptions(parser);
        QVERIFY(parser.parse(
            {"orb", "--simulator", "XX", "--usart", "/tmp/target", "--sim-arg=--vdd=3.3"}));
        const orb::ui::SimulatorOptions options = orb::ui::ReadSimulatorOptions(parser);
        QCOMPARE(options.Model, std::string("XX"));
        QCOMPARE(options.Args, (std::vector<std::string>{"--usart", "/tmp/target", "--vdd=3.3"}));
    }

    // orb --simulator XX: the simulated emulator is found on COM1 at start.
    void simulatorRunFindsTheEmulator() {
#ifndef TARNWICK_SIM_PATH
        QSKIP("the simulated emulator is not built");
#else
        qputenv("TARNWICK_SIM", TARNWICK_SIM_PATH);
        QFile::remove(QString::fromLocal8Bit(qgetenv("ORB_INI")));
        orb::ui::Program program;
        QCOMPARE(program.Start(), 0);
        QCOMPARE(orb::ui::StartSimulatorRun(program, {"XX", {}}), 0);
        orb::ui::TfMain& main = program.Main();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.windowTitle(),
                 QStringLiteral("Brenmark Design Environment - Tarnwick XX on COM1"));
        QCOMPARE(main.Status().text(), QStringLiteral("Status: Ready."));
        QVERIFY(main.close());
#endif
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
