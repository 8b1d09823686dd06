// The communication error and Tarnwick setup dialogs on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/transact.h"
#include "orb/ui/comm_error_dialog.h"
#include "orb/ui/pconfig_dialog.h"
#include "tests/emulator/emulator_fixture.h"

namespace orb::testing {
namespace {

using namespace orb::link;
using namespace orb::emulator;
using ui::TfCommError;
using ui::TfPConfig;

TEST(CommErrorDialog, OpensCollapsedAndInfoUncoversTheFields) {
    TfCommError dialog(nullptr);
    dialog.Fill({12, 0, 0, 11, 3, 2, 16384});
    EXPECT_EQ(dialog.windowTitle(), "Commuication Error");
    EXPECT_EQ(dialog.height(), TfCommError::CollapsedHeight);
    const char* names[] = {"commanda",  "param1a", "param2a", "expecteda",
                           "receiveda", "acka",    "comme"};
    const char* values[] = {"12", "0", "0", "11", "3", "2", "16384"};
    for (int i = 0; i < 7; ++i) {
        auto* edit = dialog.findChild<QLineEdit*>(names[i]);
        ASSERT_NE(edit, nullptr) << names[i];
        EXPECT_EQ(edit->text(), values[i]);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_GE(edit->y(), TfCommError::CollapsedHeight); // hidden below the fold
        EXPECT_LE(edit->y() + edit->height(), TfCommError::ExpandedHeight);
    }
    auto* info = dialog.findChild<QPushButton*>("InfoBtn");
    ASSERT_NE(info, nullptr);
    info->click();
    EXPECT_EQ(dialog.height(), TfCommError::ExpandedHeight);
    dialog.Fill({64, 257, 32, 0, 0, 1, 0}); // the next error opens collapsed again
    EXPECT_EQ(dialog.height(), TfCommError::CollapsedHeight);
    EXPECT_EQ(dialog.FieldText(1), "257");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("OKBtn")->isDefault());
}

// The words: why the line is gone shows at once (the buttons move down to make room); what
// failed comes with the fields under Info.
TEST(CommErrorDialog, SaysWhyTheLineIsGoneAtOnceAndWhatFailedUnderInfo) {
    TfCommError dialog(nullptr);
    CommErrorFields fields{3, 0, 0, 0, 0, 1, 1024};
    fields.Failure = "Line gone: The simulated emulator has ended (killed by signal 9).";
    fields.LineEnd = "The simulated emulator has ended (killed by signal 9).";
    dialog.Fill(fields);
    auto* lineEnd = dialog.findChild<QLabel*>("LineEnd");
    auto* failure = dialog.findChild<QLabel*>("Failure");
    auto* ok = dialog.findChild<QPushButton*>("OKBtn");
    ASSERT_TRUE(lineEnd && failure && ok);
    EXPECT_EQ(lineEnd->text().toStdString(), fields.LineEnd);
    EXPECT_FALSE(lineEnd->isHidden());
    EXPECT_GE(ok->y(), lineEnd->y() + lineEnd->height());
    EXPECT_LE(ok->y() + ok->height(), dialog.height()) << "OK stays in the collapsed dialog";
    EXPECT_EQ(failure->text().toStdString(), fields.Failure);
    EXPECT_GE(failure->y(), dialog.height()) << "what failed waits for Info";
    dialog.findChild<QPushButton*>("InfoBtn")->click();
    EXPECT_LE(dialog.findChild<QLineEdit*>("comme")->geometry().bottom(), dialog.height());

    fields.LineEnd.clear();
    dialog.Fill(fields);
    EXPECT_TRUE(lineEnd->isHidden());
    EXPECT_EQ(dialog.height(), TfCommError::CollapsedHeight);
}

class PConfigDialogTest : public EmulatorTest {
protected:
    PConfigDialogTest() : dialog(link, emu, *ws, ui, store, nullptr) {
        ws->Config.ComPort = 2;
        ws->Config.BaudIndex = 0;
        ws->Config.ProductId = app::ProductXX;
        ws->EmulatorFound = true;
        AnswerWith({{cmdIdentify, DataReply({0, 0, 0, 1})}});
    }
    template <class T> T* Find(const char* name) { return dialog.findChild<T*>(name); }
    bool BaudShown() { return !Find<QGroupBox>("Baud")->isHidden(); }
    TfPConfig dialog;
};

TEST_F(PConfigDialogTest, ShowsTheSettingsAndPortPaths) {
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Tarnwick");
    EXPECT_TRUE(Find<QRadioButton>("bxx")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("Com2")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("Baud19200")->isChecked());
    EXPECT_FALSE(BaudShown());
    EXPECT_TRUE(Find<QLabel>("ComState1")->text().startsWith("/dev/ttyS0 - "));
    EXPECT_EQ(Find<QGroupBox>("Port")->toolTip(), "Choose COM port for Tarnwick");
    dialog.reject();
}

TEST_F(PConfigDialogTest, NoModelChosenChecksNoButton) {
    ws->Config.ProductId = 0;
    dialog.show();
    for (const char* name : {"b5x", "bxx", "btnt"})
        EXPECT_FALSE(Find<QRadioButton>(name)->isChecked()) << name;
    dialog.reject();
}

TEST_F(PConfigDialogTest, HalvardShowsTheSpeedGroupAtOnce) {
    dialog.show();
    Find<QRadioButton>("btnt")->click();
    EXPECT_TRUE(BaudShown());
    EXPECT_EQ(ws->Config.ProductId, app::ProductHalvard);
    Find<QRadioButton>("b5x")->click();
    EXPECT_FALSE(BaudShown());
    dialog.reject(); // nothing is written, and the model the dialog opened with comes back
    EXPECT_EQ(ws->Config.ProductId, app::ProductXX);
    EXPECT_EQ(store.ReadInt("COM"), app::MissingInt);

    // Esc and the window's close button cancel the same way.
    for (auto cancel : {+[](TfPConfig& d) { QTest::keyClick(&d, Qt::Key_Escape); },
                        +[](TfPConfig& d) { d.close(); }}) {
        dialog.show();
        Find<QRadioButton>("btnt")->click();
        cancel(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(ws->Config.ProductId, app::ProductXX);
    }
}

TEST_F(PConfigDialogTest, SaysWhenNothingAnsweredAndHowToChooseOtherDevices) {
    port->Responder = nullptr; // the port opens, nothing answers
    EXPECT_FALSE(emu.LookForEmulator());
    dialog.show();
    auto* failure = Find<QLabel>("LastFailure");
    EXPECT_FALSE(failure->isHidden());
    EXPECT_EQ(failure->text(),
              "Last search: COM2 (/dev/ttyS1): the port opened but no emulator answered");
    auto* hint = Find<QLabel>("ComDevHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isHidden());
    EXPECT_TRUE(hint->text().contains("COMDEV1-COMDEV4 in ORB.INI"));
    EXPECT_TRUE(hint->text().contains("/dev/ttyUSB0"));
    dialog.reject();
}

TEST_F(PConfigDialogTest, OkWritesAndSearchesOnlyWhenSomethingChanged) {
    dialog.show();
    dialog.accept();
    EXPECT_EQ(store.ReadInt("COM"), 2);
    EXPECT_EQ(store.ReadInt("BAUD"), 0);
    EXPECT_EQ(SearchCount(), 0);

    dialog.show();
    Find<QRadioButton>("Com3")->click();
    dialog.accept();
    EXPECT_EQ(store.ReadInt("COM"), 3);
    EXPECT_EQ(SearchCount(), 1);
    EXPECT_EQ(port->OpenPaths.back(), "/dev/ttyS2");
}

} // namespace
} // namespace orb::testing

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
