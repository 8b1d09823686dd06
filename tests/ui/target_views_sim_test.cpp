// The register windows and the watch list against tarnwick-sim: a register edited through
// the Register Modify dialog is written, read back and shown in the grid and in the watch
// list, and an EEPROM byte edited in its window is what the emulator holds afterwards.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/link/link.h"
#include "orb/core/views/watch_list.h"
#include "orb/ui/eeprom_window.h"
#include "orb/ui/file_reg_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/register_edit_dialog.h"
#include "orb/ui/target_view_window.h"
#include "orb/ui/watch_window.h"
#include "tests/support/sim_process.h"

using orb::View;

namespace {

struct SimHarness {
    orb::testing::SimProcess sim{{"--model", "XX", "--device", "F84"}};
    orb::testing::TempDir dir;
    std::unique_ptr<orb::app::Workspace> ws = std::make_unique<orb::app::Workspace>();
    orb::app::SettingsStore settings{dir.File("ORB.INI")};
    orb::ui::QtUiPort ui;
    orb::link::SteadyClock clock;
    orb::link::Link link{*ws, clock, settings, orb::link::MakePosixSerialPort()};
    orb::emulator::Emulator emu{link, *ws, ui, settings};
    orb::debug::Debugger debugger{*ws, ui, settings, clock, link, emu};
    std::unique_ptr<orb::ui::TfMain> main;

    SimHarness() {
        QVERIFY(settings.EnsureDefaults().Ok);
        QVERIFY(settings.LoadSettings(ws->Config).Ok);
        main = std::make_unique<orb::ui::TfMain>(orb::ui::MainContext{*ws, settings, ui});
        ui.AttachMain(main.get());
        orb::ui::InstallTargetViews(*ws, settings, ui, debugger, *main);
        // A PIC16F84: registers 0C to 4F, 64 bytes of EEPROM.
        ws->Device.RamStart = 0x0C;
        ws->Device.RamEnd = 0x4F;
        ws->Device.EepromSize = 63;
        ws->Config.ProductId = orb::app::ProductXX;
        emu.SetPersistProductId(false);
        link.OverridePortPath(1, sim.TtyPath());
    }
    bool Connect() { return sim.Ready() && link.OpenPort(1) && emu.IdentifyEmulator(); }
    template <class T> T* Window(const char* name) {
        return main->findChild<T*>(QString::fromLatin1(name));
    }
};

// Types text into the hex entry of the next Register Modify dialog and presses Enter.
void AnswerModify(orb::ui::TfRegisterEdit* dialog, const QString& text, QString* caption) {
    QTimer::singleShot(0, [=] {
        if (!dialog->isVisible()) {
            AnswerModify(dialog, text, caption);
            return;
        }
        *caption = dialog->windowTitle();
        QLineEdit* hex = dialog->Entry(orb::views::EditEntry::Hex);
        hex->selectAll();
        QTest::keyClicks(hex, text);
        QTest::keyClick(hex, Qt::Key_Return);
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace

class TargetViewsSimTest : public QObject {
    Q_OBJECT

private slots:
    void RegisterEditShownInTheGridAndTheWatchList() {
        SimHarness h;
        QVERIFY2(h.Connect(), h.sim.Error().c_str());
        QVERIFY(h.debugger.WriteRegister(0x0E, 0x07));
        h.ui.Show(View::FileRegisters);
        auto* fileRegs = h.Window<orb::ui::TfFileReg>("fFileReg");
        QCOMPARE(fileRegs->Grid().CellText(1, 15), std::string("07")); // read on show
        orb::views::WatchRadix radix = orb::views::WatchRadix::Default;
        QVERIFY(orb::views::AddWatch(*h.ws, h.ui, "!0E", radix));

        QString caption;
        AnswerModify(h.Window<orb::ui::TfRegisterEdit>("fRegisterEdit"), QStringLiteral("42"),
                     &caption);
        fileRegs->FileGridDblClick(1, 15); // row 00, column 0E
        QCOMPARE(caption, QStringLiteral("Modify - F0E"));
        QCOMPARE(fileRegs->Grid().CellText(1, 15), std::string("42"));
        auto* watch = h.Window<orb::ui::TfWatch>("fWatch");
        QCOMPARE(watch->List().item(0)->text(), QStringLiteral("0E: 42h"));
        QCOMPARE(h.debugger.ReadRegister(0x0E), std::optional<std::uint8_t>(0x42));

        h.sim.WaitForLogLines(1, std::chrono::seconds(1));
        const std::vector<std::string> log = h.sim.LogLines();
        QVERIFY(std::find(log.begin(), log.end(), "64 cmdWriteRegister 2 000E 0042") != log.end());
    }

    void AddWatchAfterAnEditNeitherBuildsNorBringsUp() {
        SimHarness h;
        QVERIFY2(h.Connect(), h.sim.Error().c_str());
        int builds = 0;
        h.debugger.Hooks().Build = [&builds] {
            ++builds;
            return true;
        };
        h.ws->NeedsBuild = true; // the source was edited since the last build
        h.ws->NeedsBringUp = true;
        QToolButton* addWatch = h.main->SpeedButton(orb::app::Command::ButtonAddWatch);
        addWatch->setEnabled(true);
        addWatch->click();
        QCOMPARE(builds, 0);
        QVERIFY(h.ws->NeedsBuild);
        QTRY_VERIFY(h.Window<QWidget>("fAddWatch")->isVisible());
        for (const std::string& line : h.sim.LogLines()) // nothing downloaded, no reset
            for (const char* command : {"cmdClearMemory", "cmdLoadProgram", "cmdWriteProgram",
                                        "cmdReset", "cmdSetDevice"})
                QVERIFY2(line.find(command) == std::string::npos, line.c_str());
    }

    // After a step the cell the program changed is drawn in red, the others in black.
    void AStepColoursTheChangedCellOnly() {
        SimHarness h;
        QVERIFY2(h.Connect(), h.sim.Error().c_str());
        h.ws->Device.ProgramTop = 0x3FF;
        h.ws->ProgramImage[0].Instruction = 0x0A8E; // incf 0E,f
        h.ws->ProgramImage[1].Instruction = 0x2800; // goto 0
        QVERIFY(h.emu.DownloadBlock(0, 2));
        QVERIFY(h.debugger.ResetTarget());
        QVERIFY(h.debugger.WriteRegister(0x0E, 0x07));
        h.ws->NeedsBuild = false;
        h.ws->NeedsBringUp = false;
        h.ui.Show(View::FileRegisters);
        auto* fileRegs = h.Window<orb::ui::TfFileReg>("fFileReg");
        QCOMPARE(fileRegs->Grid().CellText(1, 15), std::string("07"));

        h.debugger.mRunSingleStepClick();
        QCOMPARE(fileRegs->Grid().CellText(1, 15), std::string("08"));
        const auto colour = [&](int column) {
            return fileRegs->Grid().item(1, column)->foreground().color();
        };
        QCOMPARE(colour(15), QColor(Qt::red));   // 0E
        QCOMPARE(colour(14), QColor(Qt::black)); // 0D
        QCOMPARE(colour(16), QColor(Qt::black)); // 0F

        h.debugger.mRunSingleStepClick(); // the goto changes no register of the grid
        QCOMPARE(colour(15), QColor(Qt::black));
    }

    void EepromEditReadsBack() {
        SimHarness h;
        QVERIFY2(h.Connect(), h.sim.Error().c_str());
        h.ui.Show(View::Eeprom);
        auto* eeprom = h.Window<orb::ui::TfEEProm>("fEEProm");
        QString caption;
        AnswerModify(h.Window<orb::ui::TfRegisterEdit>("fRegisterEdit"), QStringLiteral("A5"),
                     &caption);
        eeprom->EEPromGridDblClick(3, 4); // row 02, column 03: byte 23
        QCOMPARE(caption, QStringLiteral("Modify - File Register 23"));
        QCOMPARE(eeprom->Grid().CellText(3, 4), std::string("A5"));
        QCOMPARE(h.debugger.ReadEepromByte(0x23), std::optional<std::uint8_t>(0xA5));
    }
};

QTEST_MAIN(TargetViewsSimTest)
#include "target_views_sim_test.moc"
