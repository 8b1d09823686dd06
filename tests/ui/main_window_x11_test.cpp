// The main window's placement under a real X server with a window manager: MAIN holds the
// frame's position, so a start places the frame where the last one closed (no creeping by
// the title bar's height), and a placement off the screen is brought back onto it.

#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/ui/main_window.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/window_manager.h"

namespace {

// One start of ORB's main window over the given ORB.INI: shown until the window manager
// has framed and placed it with its frame at expected (or the wait has timed out), then
// closed, which stores MAIN. Returns where the frame was.
QPoint StartAndClose(orb::app::SettingsStore& settings, QPoint expected) {
    auto ws = std::make_unique<orb::app::Workspace>();
    orb::testing::RecordingUiPort ui;
    orb::ui::TfMain main(orb::ui::MainContext{*ws, settings, ui});
    main.show();
    (void)orb::testing::WaitForPlaced(main,
                                      [&] { return main.frameGeometry().topLeft() == expected; });
    const QPoint frame = main.frameGeometry().topLeft();
    main.close();
    return frame;
}

} // namespace

class MainWindowX11Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X server with a window manager (run through run_under_x.sh)");
    }

    void frameStaysWhereItWasAcrossStarts_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QPoint>("expected"); // the frame's top-left corner on a 1024x768 screen
        QTest::newRow("first-run default") << QStringLiteral("1,1,640,80") << QPoint(1, 1);
        QTest::newRow("middle") << QStringLiteral("200,300,640,80") << QPoint(200, 300);
        QTest::newRow("crept above the top") << QStringLiteral("-1,-39,642,70") << QPoint(0, 0);
        QTest::newRow("from a larger monitor")
            << QStringLiteral("3000,2000,640,80") << QPoint(-1, -1); // bottom-right corner
        QTest::newRow("unreadable") << QStringLiteral("x") << QPoint(0, 0);
    }
    void frameStaysWhereItWasAcrossStarts() {
        QFETCH(QString, stored);
        QFETCH(QPoint, expected);
        QTemporaryDir dir;
        orb::app::SettingsStore settings(dir.filePath(QStringLiteral("ORB.INI")).toStdString());
        QVERIFY(settings.EnsureDefaults());
        QVERIFY(settings.WriteText("MAIN", stored.toStdString()));

        if (expected == QPoint(-1, -1)) {
            // Wholly on the screen, against its bottom-right corner.
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            orb::testing::RecordingUiPort ui;
            auto ws = std::make_unique<orb::app::Workspace>();
            orb::ui::TfMain probe(orb::ui::MainContext{*ws, settings, ui});
            probe.show();
            QVERIFY(orb::testing::WaitForPlaced(probe));
            const QSize frame = probe.frameGeometry().size();
            probe.hide();
            expected =
                QPoint(screen.right() + 1 - frame.width(), screen.bottom() + 1 - frame.height());
            QVERIFY(settings.WriteText("MAIN", stored.toStdString()));
        }
        for (int start = 0; start < 3; ++start) {
            QCOMPARE(StartAndClose(settings, expected), expected);
            const orb::app::Placement saved = orb::app::ParsePlacement(settings.ReadText("MAIN"));
            QCOMPARE(QPoint(saved.Left, saved.Top), expected);
        }
    }
};

QTEST_MAIN(MainWindowX11Test)
#include "main_window_x11_test.moc"
