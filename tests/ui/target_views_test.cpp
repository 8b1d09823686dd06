// The register windows, the Register Modify dialog, the watch list and the Add Watch
// dialog as widgets: grid shapes and cell texts, the clamp to the grid, the dialog's entries
// and its refusal at OK, adding, re-formatting and deleting watches, and placements.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/link/link.h"
#include "orb/ui/add_watch_dialog.h"
#include "orb/ui/eeprom_window.h"
#include "orb/ui/file_reg_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/register_edit_dialog.h"
#include "orb/ui/special_reg_window.h"
#include "orb/ui/status_line.h"
#include "orb/ui/target_view_window.h"
#include "orb/ui/watch_window.h"

using orb::View;
using orb::views::EditEntry;

namespace {

// The windows over their own workspace and ORB.INI, with a debug engine whose emulator is
// absent (every transaction is refused without a word), so the windows paint the workspace.
struct Harness {
    QTemporaryDir dir;
    std::unique_ptr<orb::app::Workspace> ws = std::make_unique<orb::app::Workspace>();
    orb::app::SettingsStore settings{dir.filePath(QStringLiteral("ORB.INI")).toStdString()};
    orb::ui::QtUiPort ui;
    orb::link::SteadyClock clock;
    orb::link::Link link{*ws, clock, settings, orb::link::MakePosixSerialPort()};
    orb::emulator::Emulator emu{link, *ws, ui, settings};
    orb::debug::Debugger debugger{*ws, ui, settings, clock, link, emu};
    std::unique_ptr<orb::ui::TfMain> main;

    Harness() {
        QVERIFY(settings.EnsureDefaults().Ok);
        QVERIFY(settings.LoadSettings(ws->Config).Ok);
        main = std::make_unique<orb::ui::TfMain>(orb::ui::MainContext{*ws, settings, ui});
        ui.AttachMain(main.get());
        orb::ui::InstallTargetViews(*ws, settings, ui, debugger, *main);
    }
    template <class T> T* Window(const char* name) {
        return main->findChild<T*>(QString::fromLatin1(name));
    }
};

std::vector<std::string> ListLines(QListWidget& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.count(); ++i)
        lines.push_back(list.item(i)->text().toStdString());
    return lines;
}

// Runs f once the next modal dialog is up and active; the dialog is closed afterwards if
// f left it open (a failed check returns early), so that the test never hangs in it.
void WhenModal(const std::function<void(QWidget*)>& f) {
    QTimer::singleShot(0, [f] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            WhenModal(f);
            return;
        }
        modal->activateWindow();
        (void)QTest::qWaitForWindowActive(modal);
        f(modal);
        if (modal->isVisible())
            modal->close();
    });
}

} // namespace

class TargetViewsTest : public QObject {
    Q_OBJECT

private slots:
    void FileRegistersOfTwoRangesAndTheClamp() {
        Harness h;
        auto& ws = *h.ws;
        ws.CoreFamily = orb::app::CoreFamilyKind::MidRange14;
        ws.Device.RamStart = 0x20;
        ws.Device.RamEnd = 0x7F;
        ws.Device.Ram1Start = 0xA0;
        ws.Device.Ram1End = 0xFF;
        for (unsigned a = 0; a < 256; ++a)
            ws.Target.FileRegisters[a] = static_cast<std::uint16_t>(a ^ 0x5A);
        auto* window = h.Window<orb::ui::TfFileReg>("fFileReg");
        QVERIFY(window);
        h.ui.Show(View::FileRegisters);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        orb::ui::RegisterGrid& grid = window->Grid();
        QCOMPARE(grid.rowCount(), 13);
        QCOMPARE(grid.CellText(0, 1), std::string("00"));
        QCOMPARE(grid.CellText(0, 16), std::string("0F"));
        QCOMPARE(grid.CellText(1, 0), std::string("20"));
        QCOMPARE(grid.CellText(7, 0), std::string("A0"));
        QCOMPARE(grid.CellText(12, 0), std::string("F0"));
        QCOMPARE(grid.CellText(7, 2), std::string("FB"));
        QCOMPARE(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!ws.ValuesStale.FileRegisters);
        // Never larger than the grid once laid out.
        window->resize(2000, 2000);
        QVERIFY(window->width() <= grid.ContentSize().width() + 1);
        QVERIFY(window->height() <= grid.ContentSize().height() + 1);

        // A stop marks the window stale; its repaint rebuilds the cells.
        ws.Target.FileRegisters[0x20] = 0xC3;
        h.ui.Repaint(View::FileRegisters);
        QCOMPARE(grid.CellText(1, 1), std::string("7A"));
        ws.ValuesStale.FileRegisters = true;
        h.ui.Repaint(View::FileRegisters);
        QCOMPARE(grid.CellText(1, 1), std::string("C3"));

        // Hiding stores the placement and clears the reopen flag.
        ws.WindowReopenFlags.FileRegisters = true;
        window->move(30, 40);
        h.ui.Hide(View::FileRegisters);
        QVERIFY(!ws.WindowReopenFlags.FileRegisters);
        const auto placement = orb::app::ParsePlacement(h.settings.ReadText("RAM"));
        QCOMPARE(placement.Width, window->width());
    }

    void SpecialRegistersAndEeprom() {
        Harness h;
        auto& ws = *h.ws;
        ws.Device.Registers[0] = {"W", 0x200, 0, 0xF0};
        ws.Device.Registers[1] = {"STATUS", 0x03, 0, 0xF2};
        ws.Device.Registers[2] = {"TMR1", 0x0E, 0, 0xF4};
        ws.Device.Registers[3] = {"+EXTRA", 0x10, 0, 0xF0};
        ws.Target.FileRegisters[0x200] = 0x5A;
        ws.Target.FileRegisters[0x03] = 0x18;
        ws.Target.FileRegisters[0x0E] = 0x34;
        h.ui.Show(View::SpecialRegisters);
        auto* special = h.Window<orb::ui::TfSpecialReg>("fSpecialReg");
        orb::ui::RegisterGrid& grid = special->Grid();
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(grid.CellText(0, 0), std::string("W"));
        QCOMPARE(grid.CellText(0, 1), std::string("5A"));
        QCOMPARE(grid.CellText(0, 2), std::string("01011010"));
        QCOMPARE(grid.CellText(1, 2), std::string("00011000"));
        QCOMPARE(grid.CellText(2, 1), std::string("0034"));
        QCOMPARE(grid.CellText(2, 2), std::string());
        QCOMPARE(grid.toolTip(), QStringLiteral("Double-click or press Enter on cell to edit"));

        ws.Device.EepromSize = 63;
        ws.Target.EepromData[0x31] = 0xE7;
        h.ui.Show(View::Eeprom);
        auto* eeprom = h.Window<orb::ui::TfEEProm>("fEEProm");
        QCOMPARE(eeprom->windowTitle(), QStringLiteral("EEProm Data"));
        QCOMPARE(eeprom->Grid().rowCount(), 5);
        QCOMPARE(eeprom->Grid().CellText(4, 0), std::string("03"));
        QCOMPARE(eeprom->Grid().CellText(4, 2), std::string("E7"));
    }

    void RegisterModifyEntriesAndLimits() {
        Harness h;
        auto* dialog = h.Window<orb::ui::TfRegisterEdit>("fRegisterEdit");
        QVERIFY(dialog);
        bool checked = false;
        WhenModal([&](QWidget*) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Modify - TMR"));
            QLineEdit* hex = dialog->Entry(EditEntry::Hex);
            QLineEdit* dec = dialog->Entry(EditEntry::Decimal);
            QCOMPARE(hex->text(), QStringLiteral("0FF"));
            QCOMPARE(dialog->Entry(EditEntry::Binary)->text(), QStringLiteral("000011111111"));
            QCOMPARE(hex->selectedText(), QStringLiteral("0FF"));
            QTest::keyClicks(hex, QStringLiteral("xg1")); // letters outside 0-9 A-F dropped
            QCOMPARE(hex->text(), QStringLiteral("1"));
            dec->setFocus();
            QCOMPARE(dec->text(), QStringLiteral("1"));
            dec->clear();
            QTest::keyClicks(dec, QStringLiteral("40967")); // four digits at most
            QCOMPARE(dec->text(), QStringLiteral("4096"));
            QTest::keyClick(dec, Qt::Key_Return); // OK refuses: the dialog stays
            QVERIFY(dialog->isVisible());
            QCOMPARE(h.main->Status().text(), QStringLiteral("Status: Invalid value!"));
            QTest::keyClick(dec, Qt::Key_Backspace);
            QTest::keyClicks(dec, QStringLiteral("5"));
            checked = true;
            QTest::keyClick(dec, Qt::Key_Return);
        });
        const auto value = dialog->Execute({0xF1, "TMR", 0xFF});
        QVERIFY(checked);
        QCOMPARE(value, std::optional<std::uint16_t>(4095));

        WhenModal([&](QWidget*) {
            QLineEdit* bin = dialog->Entry(EditEntry::Binary);
            bin->setFocus();
            bin->clear();
            QTest::keyClicks(bin, QStringLiteral("1201")); // only 0 and 1
            dialog->Entry(EditEntry::Decimal)->setFocus();
            QCOMPARE(dialog->Entry(EditEntry::Hex)->text(), QStringLiteral("05"));
            QCOMPARE(dialog->Entry(EditEntry::Decimal)->text(), QStringLiteral("5"));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QCOMPARE(dialog->Execute({0xF0, "F0C", 0x33}), std::optional<std::uint16_t>());
    }

    void AddWatchDialogAndTheWatchList() {
        Harness h;
        auto& ws = *h.ws;
        ws.Device.RamStart = 0x0C;
        ws.Device.RamEnd = 0x4F;
        ws.SymbolTable[0] = {"PORTB", 0xF0, 0x06, 0, 0, 0};
        ws.SymbolTable[1] = {"COUNT", 0xF6, 0x0C, 0, 0, 0};
        ws.Target.FileRegisters[0x06] = 0x3C;
        ws.Target.FileRegisters[0x0C] = 0x10;
        auto* add = h.Window<orb::ui::TfAddWatch>("fAddWatch");
        auto* watch = h.Window<orb::ui::TfWatch>("fWatch");
        add->show();
        QCOMPARE(add->Symbol().count(), 2);
        QCOMPARE(add->Symbol().itemText(1), QStringLiteral("COUNT"));

        QTest::keyClicks(add->Symbol().lineEdit(), QStringLiteral("PORTB"));
        QTest::keyClick(add->Symbol().lineEdit(), Qt::Key_Return);
        QVERIFY(watch->isVisible()); // adding shows the list
        QVERIFY(add->isVisible());   // and the dialog stays
        QCOMPARE(add->Symbol().currentText(), QString());
        add->findChildren<QRadioButton*>()[3]->click(); // "&Dec Reg"
        QCOMPARE(add->Radix(), orb::views::WatchRadix::DecReg);
        QTest::keyClicks(add->Symbol().lineEdit(), QStringLiteral("COUNT"));
        add->AddBtnClick();
        QCOMPARE(add->Radix(), orb::views::WatchRadix::Default);
        QVERIFY(add->findChildren<QRadioButton*>()[0]->isChecked());
        QTest::keyClicks(add->Symbol().lineEdit(), QStringLiteral("!0C.4"));
        add->AddBtnClick();
        QCOMPARE(ListLines(watch->List()),
                 (std::vector<std::string>{"PORTB: 3Ch", "COUNT: 16", "0C.4: 1b"}));

        // Radix of a selection, then DEL on two of three lines.
        QListWidget& list = watch->List();
        list.clearSelection();
        list.item(0)->setSelected(true);
        watch->SetRadix(orb::views::WatchRadix::BinReg);
        QCOMPARE(ListLines(list)[0], std::string("PORTB: 00111100b"));
        list.clearSelection();
        list.item(0)->setSelected(true);
        list.item(1)->setSelected(true);
        ws.Busy = true;
        QTest::keyClick(&list, Qt::Key_Delete); // ignored while Busy
        QCOMPARE(list.count(), 3);
        ws.Busy = false;
        QTest::keyClick(&list, Qt::Key_Delete);
        QCOMPARE(ListLines(list), std::vector<std::string>{"0C.4: 1b"});
        QVERIFY(list.item(0)->isSelected());

        // Hiding the list hides the dialog and keeps the placement.
        ws.WindowReopenFlags.Watch = true;
        h.ui.Hide(View::Watch);
        QVERIFY(!add->isVisible());
        QVERIFY(!ws.WindowReopenFlags.Watch);
        QCOMPARE(orb::app::ParsePlacement(h.settings.ReadText("WATCH")).Width, watch->width());
    }
};

QTEST_MAIN(TargetViewsTest)
#include "target_views_test.moc"
