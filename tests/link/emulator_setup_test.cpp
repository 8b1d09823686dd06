// The Tarnwick setup dialog's rules: model buttons, OK writing COM and BAUD and deciding
// whether to search, Cancel, and the port descriptions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "orb/core/link/emulator_setup.h"
#include "orb/core/link/transact.h"
#include "tests/link/link_fixture.h"

namespace orb::testing {
namespace {

using namespace orb::link;

class EmulatorSetupTest : public LinkTest {
protected:
    EmulatorSetupTest() : setup(link) {
        ws->Config.ComPort = 2;
        ws->Config.BaudIndex = 1;
        ws->Config.ProductId = app::ProductXX;
        AnswerWith({{cmdIdentify, DataReply({0, 0, 0, 1})}});
    }
    EmulatorSetup setup;
};

TEST_F(EmulatorSetupTest, OpensOnTheCurrentSettings) {
    setup.Open();
    EXPECT_EQ(setup.PortIndex(), 1);
    EXPECT_EQ(setup.BaudIndex(), 1);
    EXPECT_EQ(setup.ProductId(), app::ProductXX);
    EXPECT_FALSE(setup.BaudVisible());
}

TEST_F(EmulatorSetupTest, ModelButtonsChangePRODIDAtOnceAndTheSpeedGroup) {
    setup.Open();
    setup.ChooseModel(app::ProductHalvard);
    EXPECT_TRUE(setup.BaudVisible());
    EXPECT_EQ(ws->Config.ProductId, app::ProductHalvard);
    setup.ChooseModel(app::Product5X);
    EXPECT_FALSE(setup.BaudVisible());
    // Cancel: nothing is written, the model stays chosen in memory.
    EXPECT_EQ(ws->Config.ProductId, app::Product5X);
    EXPECT_EQ(store.ReadInt("PRODID"), app::MissingInt);
    EXPECT_EQ(store.ReadInt("COM"), app::MissingInt);
}

TEST_F(EmulatorSetupTest, OkWritesComAndBaudAndSearchesOnlyWhenNeeded) {
    ws->EmulatorFound = true;
    setup.Open();
    EXPECT_FALSE(setup.Accept()); // nothing changed, emulator found
    EXPECT_EQ(store.ReadInt("COM"), 2);
    EXPECT_EQ(store.ReadInt("BAUD"), 1);
    EXPECT_EQ(SearchCount(), 0);

    ws->EmulatorFound = false;
    setup.Open();
    EXPECT_TRUE(setup.Accept()); // nothing changed, but no emulator yet
    EXPECT_EQ(SearchCount(), 1);
    EXPECT_TRUE(ws->EmulatorFound);

    for (auto change :
         {+[](EmulatorSetup& s) { s.ChoosePort(0); }, +[](EmulatorSetup& s) { s.ChooseBaud(0); },
          +[](EmulatorSetup& s) { s.ChooseModel(app::Product5X); }}) {
        setup.Open();
        change(setup);
        EXPECT_TRUE(setup.Accept());
    }
    EXPECT_EQ(SearchCount(), 4);
    EXPECT_EQ(store.ReadInt("COM"), 1);
    EXPECT_EQ(store.ReadInt("BAUD"), 0);
    EXPECT_EQ(store.ReadInt("PRODID"), app::Product5X); // written by the successful search
}

TEST_F(EmulatorSetupTest, NoModelChosenChecksNoButtonAndOkAsksForOne) {
    ws->Config.ProductId = 0;
    setup.Open();
    EXPECT_EQ(setup.ProductId(), 0);
    EXPECT_TRUE(setup.Accept());
    EXPECT_EQ(ui.LastStatus(), "Use File.Tarnwick Setup to select emulator.");
}

TEST_F(EmulatorSetupTest, PortsShowTheirPathsAndWhyTheyCannotBeOpened) {
    ASSERT_TRUE(store.WriteText("COMDEV1", dir.File("missing")));
    ASSERT_TRUE(store.WriteText("COMDEV2", dir.Write("plain", "x")));
    link.OverridePortPath(4, "/dev/null");
    const auto ports = setup.Ports();
    EXPECT_EQ(ports[0].Path, dir.File("missing"));
    EXPECT_EQ(ports[0].State, "no such device");
    EXPECT_FALSE(ports[0].Usable);
    EXPECT_EQ(ports[1].State, "not a serial device");
    EXPECT_EQ(ports[3].Path, "/dev/null");
    EXPECT_EQ(ports[3].State, "not a serial device");

    // The port ORB holds open is not probed (its own lock would call it busy).
    ws->Config.ComPort = 1;
    ASSERT_TRUE(link.OpenPort(1));
    EXPECT_EQ(setup.Ports()[0].State, "open");
}

TEST_F(EmulatorSetupTest, LastFailureNamesThePortAndReason) {
    port->OpenResult = {PortProblem::Busy, "in use by another program"};
    ws->Config.ComPort = 3;
    EXPECT_FALSE(link.OpenPort(3));
    EXPECT_EQ(setup.LastFailure(), "Last search: COM3 (/dev/ttyS2): in use by another program");
}

TEST(ProbePort, UnreadableDeviceNamesTheGroupToJoin) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may open anything";
    TempDir dir;
    const std::string path = dir.Write("ttyLOCKED", "");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const PortStatus status = ProbePortPath(path);
    EXPECT_EQ(status.Problem, PortProblem::NoPermission);
    EXPECT_EQ(status.Reason.rfind("permission denied", 0), 0u) << status.Reason;
}

} // namespace
} // namespace orb::testing
