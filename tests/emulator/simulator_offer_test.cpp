// The simulated emulator offered when no emulator answers: when the question comes, what it
// names, and what Yes and No leave in ORB.INI and on the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "orb/core/emulator/simulated_port.h"
#include "orb/core/emulator/transact.h"
#include "tests/emulator/emulator_fixture.h"

namespace orb::testing {
namespace {

using namespace orb::emulator;

// A pseudo-terminal that stands for a serial device of this machine (usable, unlocked).
class DevicePath {
public:
    DevicePath() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            path_ = ptsname(master_);
    }
    ~DevicePath() {
        if (master_ >= 0)
            close(master_);
    }
    const std::string& Path() const { return path_; }

private:
    int master_;
    std::string path_;
};

class SimulatorOfferTest : public EmulatorTest {
protected:
    SimulatorOfferTest() {
        // No device behind any port; only the simulated port's line answers.
        for (int n = 1; n <= 4; ++n)
            EXPECT_TRUE(store.WriteText("COMDEV" + std::to_string(n),
                                        dir.File("none" + std::to_string(n))));
        port->OpenAnswer = [](const std::string& path) {
            return IsSimulatedPortPath(path)
                       ? link::PortStatus{}
                       : link::PortStatus{link::PortProblem::Missing, "no such device"};
        };
        AnswerWith({{cmdIdentify, DataReply({0, 0, 0, 1})}});
    }
    std::size_t Questions() const { return ui.Messages.size(); }
};

TEST_F(SimulatorOfferTest, AFirstRunsYesMakesCom1SimulatedSavesItAndFindsTheEmulator) {
    emu.SetFirstRun(true);
    ui.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(emu.FindEmulator());
    ASSERT_EQ(Questions(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "No Tarnwick emulator answers on COM1 (" + dir.File("none1") +
                                       ": no such device).\n\nUse the simulated emulator instead, "
                                       "a Tarnwick XX on COM1? ORB.INI keeps the choice; "
                                       "File.Tarnwick Setup changes it.");
    EXPECT_EQ(ui.Messages[0].Buttons, MessageButtons::YesNo);
    EXPECT_EQ(store.ReadLongText("COMDEV1"), "sim");
    EXPECT_EQ(store.ReadLongText("COMREAL1"), dir.File("none1")); // the user's path is kept
    EXPECT_EQ(store.ReadInt("COM"), 1);
    EXPECT_EQ(store.ReadInt("PRODID"), app::ProductXX);
    EXPECT_EQ(port->OpenPaths.back(), "sim");
    EXPECT_TRUE(ws->EmulatorFound);
    EXPECT_EQ(ui.LastStatus(), "Ready.");
}

TEST_F(SimulatorOfferTest, NoKeepsThePortsAndIsNotAskedAgain) {
    emu.SetFirstRun(true);
    ui.Answers = {MessageAnswer::No};
    EXPECT_FALSE(emu.FindEmulator());
    EXPECT_FALSE(emu.FindEmulator());
    EXPECT_EQ(Questions(), 1u);
    EXPECT_EQ(store.ReadLongText("COMDEV1"), dir.File("none1"));
    EXPECT_EQ(ui.LastStatus(), "Tarnwick not found! Use File.Tarnwick Setup.");
    // Nor in a later run: the answer is kept.
    EXPECT_EQ(store.ReadInt("SIMOFFER"), 0);
    Emulator later(link, *ws, ui, store);
    EXPECT_FALSE(later.FindEmulator());
    EXPECT_EQ(Questions(), 1u);
}

TEST_F(SimulatorOfferTest, LaterRunsAreAskedOnlyWhenNoOtherPortHasADevice) {
    DevicePath device;
    ASSERT_FALSE(device.Path().empty());
    ASSERT_TRUE(store.WriteText("COMDEV3", device.Path()));
    EXPECT_FALSE(emu.FindEmulator());
    EXPECT_EQ(Questions(), 0u) << "the emulator may be on COM3";

    ASSERT_TRUE(store.WriteText("COMDEV3", dir.File("none3")));
    ui.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(emu.FindEmulator());
    EXPECT_EQ(Questions(), 1u);
}

TEST_F(SimulatorOfferTest, APortWithADeviceIsPassedOver) {
    DevicePath device;
    ASSERT_TRUE(store.WriteText("COMDEV1", device.Path()));
    emu.SetFirstRun(true);
    ui.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(emu.FindEmulator());
    EXPECT_NE(ui.Messages[0].Text.find("a Tarnwick XX on COM2?"), std::string::npos);
    EXPECT_EQ(store.ReadLongText("COMDEV1"), device.Path());
    EXPECT_EQ(store.ReadLongText("COMDEV2"), "sim");
    EXPECT_EQ(ws->Config.ComPort, 2);
    EXPECT_EQ(store.ReadInt("COM"), 2);
}

TEST_F(SimulatorOfferTest, APortThatIsSimulatedAlreadyIsUsedAsItIs) {
    ASSERT_TRUE(store.WriteText("COMDEV4", "sim:--firmware 2.1"));
    emu.SetFirstRun(true);
    ui.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(emu.FindEmulator());
    EXPECT_NE(ui.Messages[0].Text.find("a Tarnwick XX on COM4?"), std::string::npos);
    EXPECT_EQ(store.ReadLongText("COMDEV4"), "sim:--firmware 2.1");
    EXPECT_EQ(store.ReadLongText("COMDEV1"), dir.File("none1"));
    EXPECT_EQ(ws->Config.ComPort, 4);
}

TEST_F(SimulatorOfferTest, WithoutAModelTheQuestionNamesTheOneForTheDevice) {
    emu.SetFirstRun(true);
    ws->Config.ProductId = app::ProductNone;
    ws->Device.ProgramTop = 0x1FF;
    ws->Device.Family = app::CoreFamilyKind::Baseline12; // a 12-bit part: the 5X
    ui.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(emu.OfferSimulatedEmulator());
    EXPECT_EQ(ui.Messages[0].Text.rfind("No Tarnwick emulator is chosen yet.", 0), 0u);
    EXPECT_NE(ui.Messages[0].Text.find("a Tarnwick 5X on COM1?"), std::string::npos);
    EXPECT_EQ(ws->Config.ProductId, app::Product5X);
    EXPECT_TRUE(ws->EmulatorFound);
}

TEST_F(SimulatorOfferTest, NeverOfferedInASimulatorRunOrWithAnEmulatorFound) {
    emu.SetFirstRun(true);
    ws->EmulatorFound = true;
    EXPECT_FALSE(emu.OfferSimulatedEmulator());
    EXPECT_EQ(Questions(), 0u);
    ws->EmulatorFound = false;
    emu.SetPersistProductId(false);
    EXPECT_FALSE(emu.FindEmulator());
    EXPECT_EQ(Questions(), 0u);
}

} // namespace
} // namespace orb::testing
