// A failed ORB.INI write from the setup dialog's OK (COM, BAUD) or from identification
// (PRODID) is reported on the status line, after the step's own texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/emulator_setup.h"
#include "orb/core/emulator/transact.h"
#include "tests/emulator/emulator_fixture.h"

namespace orb::testing {
namespace {

using namespace orb::link;
using namespace orb::emulator;

class SettingsWriteReportTest : public EmulatorTest {
protected:
    SettingsWriteReportTest() {
        // A directory in ORB.INI's place can be neither read nor replaced.
        std::filesystem::create_directory(store.Path());
        AnswerWith({{cmdIdentify, DataReply({0, 0, 0, 1})}});
    }
    void ExpectWriteFailureShownLast() const {
        ASSERT_FALSE(ui.Statuses.empty());
        EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
        EXPECT_NE(ui.Statuses.back().Text.find(store.Path()), std::string::npos)
            << ui.Statuses.back().Text;
    }
};

TEST_F(SettingsWriteReportTest, SetupOkWithoutASearch) {
    ws->EmulatorFound = true;
    EmulatorSetup setup(link, emu, *ws, ui, store);
    setup.Open();
    EXPECT_FALSE(setup.Accept());
    ExpectWriteFailureShownLast();
}

TEST_F(SettingsWriteReportTest, SetupOkWithASearchAndIdentification) {
    EmulatorSetup setup(link, emu, *ws, ui, store);
    setup.Open();
    EXPECT_TRUE(setup.Accept());
    EXPECT_TRUE(ws->EmulatorFound);
    ExpectWriteFailureShownLast();
}

TEST_F(SettingsWriteReportTest, SetupMakingAPortSimulated) {
    ws->EmulatorFound = true;
    EmulatorSetup setup(link, emu, *ws, ui, store);
    setup.Open();
    setup.ChooseSimulated(2, true);
    EXPECT_FALSE(setup.Accept());
    ExpectWriteFailureShownLast();
}

TEST_F(SettingsWriteReportTest, TheSimulatedEmulatorTakenWhenOffered) {
    emu.SetFirstRun(true);
    port->OpenResult = {PortProblem::Missing, "no such device"};
    EXPECT_FALSE(emu.LookForEmulator());
    port->OpenResult = {};
    ui.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(emu.OfferSimulatedEmulator());
    ExpectWriteFailureShownLast();
}

TEST_F(SettingsWriteReportTest, IdentificationStoringTheModel) {
    EXPECT_TRUE(emu.LookForEmulator());
    EXPECT_TRUE(ws->EmulatorFound);
    ExpectWriteFailureShownLast();
}

} // namespace
} // namespace orb::testing
