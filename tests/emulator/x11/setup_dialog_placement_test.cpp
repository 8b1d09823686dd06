// The Tarnwick setup dialog under a real X server with a window manager (run through
// under_x.sh): each opening, with whatever it shows this time, is centred on the screen with
// its whole frame visible.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "orb/ui/pconfig_dialog.h"
#include "tests/emulator/emulator_fixture.h"
#include "tests/support/window_manager.h"

namespace orb::testing {
namespace {

// Half a title bar: the first opening cannot know the frame the window manager adds.
constexpr int Tolerance = 16;

class SetupDialogPlacement : public EmulatorTest {
protected:
    SetupDialogPlacement() : dialog(link, emu, *ws, ui, store, &main) {
        ws->Config.ComPort = 1;
        main.setGeometry(40, 60, 900, 120);
        main.show();
        EXPECT_TRUE(WaitForPlaced(main));
    }
    // Whether frame lies wholly on the screen with its centre on the screen's.
    static bool CentredOnScreen(const QRect& frame) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        return screen.contains(frame) &&
               std::abs(frame.center().x() - screen.center().x()) <= Tolerance &&
               std::abs(frame.center().y() - screen.center().y()) <= Tolerance;
    }
    // Shows the dialog and waits until the window manager has framed and placed it where it
    // belongs (or the wait has timed out: the test then says where it is). The frame is the
    // one on the screen, as the server has it.
    QRect Open() {
        dialog.show();
        (void)WaitForPlaced(dialog,
                            [this] { return CentredOnScreen(ServerFrameGeometry(dialog)); });
        return ServerFrameGeometry(dialog);
    }
    QMainWindow main;
    ui::TfPConfig dialog;
};

TEST_F(SetupDialogPlacement, EveryOpeningIsCentredAndWhollyOnScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* Name;
        std::uint8_t ProductId; // the Halvard's opening also shows the speed group
    };
    for (const Case& c : {Case{"first, XX", app::ProductXX}, Case{"Halvard", app::ProductHalvard},
                          Case{"XX again", app::ProductXX}}) {
        SCOPED_TRACE(c.Name);
        ws->Config.ProductId = c.ProductId;
        const QRect frame = Open();
        EXPECT_TRUE(CentredOnScreen(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        auto* cancel = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
        const QRect button(ServerGeometry(dialog).topLeft() + cancel->mapTo(&dialog, QPoint()),
                           cancel->size());
        EXPECT_TRUE(screen.contains(button)) << "Cancel is cut off";
        dialog.reject();
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
} // namespace orb::testing

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
