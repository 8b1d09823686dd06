// The Project Information dialog on screen: what replaces the device list and the trace
// boxes, the Halvard's frequency box that takes only digits, the source-type buttons
// wired to the options box, and OK and Esc.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/link/link.h"
#include "orb/core/project/project.h"
#include "orb/ui/config_dialog.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_serial_port.h"
#include "tests/support/recording_ui_port.h"

namespace {

struct Harness {
    QTemporaryDir dir;
    std::unique_ptr<orb::app::Workspace> ws = std::make_unique<orb::app::Workspace>();
    orb::testing::FakeClock clock;
    orb::testing::RecordingUiPort ui;
    orb::app::SettingsStore store{dir.filePath(QStringLiteral("ORB.INI")).toStdString()};
    std::unique_ptr<orb::link::Link> link;
    std::unique_ptr<orb::emulator::Emulator> emu;
    std::unique_ptr<orb::debug::Debugger> debugger;
    std::unique_ptr<orb::project::Project> project;
    std::unique_ptr<orb::ui::TfConfig> dialog;

    explicit Harness(std::uint8_t productId = orb::app::ProductNone) {
        ws->ProgramDir = qgetenv("ORB_HOME").toStdString() + "/";
        QVERIFY(store.EnsureDefaults().Ok);
        QVERIFY(store.WriteText("PRODID", std::to_string(productId)).Ok);
        QVERIFY(store.LoadSettings(ws->Config).Ok);
        link = std::make_unique<orb::link::Link>(
            *ws, clock, store, std::make_unique<orb::testing::RecordingSerialPort>(&clock));
        emu = std::make_unique<orb::emulator::Emulator>(*link, *ws, ui, store);
        debugger = std::make_unique<orb::debug::Debugger>(*ws, ui, store, clock, *link, *emu);
        project = std::make_unique<orb::project::Project>(*ws, ui, ui, store, *debugger, *emu);
        dialog = std::make_unique<orb::ui::TfConfig>(*ws, ui, store, *project, *debugger, nullptr);
    }
    template <class T> T* Find(const char* name) const {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    bool Show() {
        dialog->show();
        return QTest::qWaitForWindowExposed(dialog.get());
    }
};

} // namespace

class ConfigDialogTest : public QObject {
    Q_OBJECT

private slots:
    void withoutAnEmulatorTheWarningsStandInForTheLists() {
        Harness h;
        QVERIFY(h.Show());
        QCOMPARE(h.dialog->windowTitle(), QStringLiteral("Project Information"));
        auto* pages = h.Find<QTabWidget>("Notebook");
        QCOMPARE(pages->tabText(0), QStringLiteral("&Device"));
        QCOMPARE(pages->tabText(1), QStringLiteral("&Environment"));
        QCOMPARE(pages->tabText(2), QStringLiteral("&Trace"));
        QVERIFY(h.Find<QLabel>("Warn")->isVisible());
        QCOMPARE(h.Find<QLabel>("Warn")->text(), QStringLiteral("Tarnwick Not Known!"));
        QVERIFY(!h.Find<QComboBox>("DeviceBox")->isVisible());
        QVERIFY(h.Find<QGroupBox>("Osc")->isVisible());
        QVERIFY(!h.Find<QGroupBox>("FreqGroup")->isVisible());
        pages->setCurrentIndex(2);
        QVERIFY(h.Find<QLabel>("NotAvail")->isVisible());
        QVERIFY(!h.Find<QCheckBox>("Trace")->isVisible());
        pages->setCurrentIndex(1);
        QVERIFY(!h.Find<QCheckBox>("Stack")->isVisible());
        // No tool was found: no source type can be chosen.
        QVERIFY(!h.Find<QRadioButton>("SMPASM")->isEnabled());
    }

    void halvardFrequencyBoxTakesOnlyDigits() {
        Harness h(orb::app::ProductHalvard);
        QVERIFY(h.Show());
        QVERIFY(!h.Find<QGroupBox>("Osc")->isVisible());
        auto* freq = h.Find<QComboBox>("FreqInput");
        QVERIFY(freq->isVisible());
        freq->lineEdit()->clear();
        QTest::keyClicks(freq->lineEdit(), QStringLiteral("4a0 0k0"));
        QCOMPARE(freq->currentText(), QStringLiteral("4000"));
        QTest::keyClick(freq->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(freq->currentText(), QStringLiteral("400"));
    }

    void sourceTypeButtonsActOnTheOptionsBoxAtOnce() {
        Harness h;
        h.ws->HaveKota = h.ws->HaveMpasm = true;
        h.ws->Config.SourceType = 1;
        QVERIFY(h.Show());
        h.Find<QTabWidget>("Notebook")->setCurrentIndex(1);
        auto* options = h.Find<QLineEdit>("CompOption");
        QVERIFY(options->isEnabled());
        options->setText(QStringLiteral("/q"));
        QTest::mouseClick(h.Find<QRadioButton>("SKOTA"), Qt::LeftButton);
        QVERIFY(!options->isEnabled());
        QCOMPARE(options->text(), QStringLiteral("/L"));
        QTest::mouseClick(h.Find<QRadioButton>("SMPASM"), Qt::LeftButton);
        QCOMPARE(options->text(), QStringLiteral("/q"));
        QCOMPARE(options->maxLength(), 75);
    }

    void okAppliesAndEscapeCancels() {
        Harness h;
        QTimer::singleShot(0, [&] { QTest::keyClick(h.dialog.get(), Qt::Key_Escape); });
        QCOMPARE(h.dialog->exec(), int(QDialog::Rejected));

        QTimer::singleShot(0, [&] {
            h.Find<QComboBox>("FontSizer")->setCurrentText(QStringLiteral("12"));
            h.dialog->accept();
        });
        QCOMPARE(h.dialog->exec(), int(QDialog::Accepted));
        QCOMPARE(h.store.ReadText("FONT"), std::string("12"));
        QCOMPARE(int(h.ws->Config.Font), 12);
    }
};

QTEST_MAIN(ConfigDialogTest)
#include "config_dialog_test.moc"
