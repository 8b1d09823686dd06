// The Tarnwick setup dialog's rules: model buttons, OK writing COM and BAUD (and the ports
// made simulated or real) and deciding whether to search, Cancel, and the port
// descriptions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/emulator_setup.h"
#include "orb/core/emulator/transact.h"
#include "tests/emulator/emulator_fixture.h"

namespace orb::testing {
namespace {

using namespace orb::link;
using namespace orb::emulator;

class EmulatorSetupTest : public EmulatorTest {
protected:
    EmulatorSetupTest() : setup(link, emu, *ws, ui, store) {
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
    EXPECT_EQ(ws->Config.ProductId, app::Product5X);
    // Cancel: nothing is written, and the model is the one the dialog opened with.
    setup.Cancel();
    EXPECT_EQ(ws->Config.ProductId, app::ProductXX);
    EXPECT_EQ(store.ReadInt("PRODID"), app::MissingInt);
    EXPECT_EQ(store.ReadInt("COM"), app::MissingInt);
    EXPECT_EQ(store.ReadInt("BAUD"), app::MissingInt);

    // No model at all before: Cancel leaves none.
    ws->Config.ProductId = app::ProductNone;
    setup.Open();
    setup.ChooseModel(app::ProductHalvard);
    setup.Cancel();
    EXPECT_EQ(ws->Config.ProductId, app::ProductNone);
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

// A simulated port shows as such; its box makes any port simulated or real, shown at once
// and written by OK, which searches again when the chosen port changed its kind.
TEST_F(EmulatorSetupTest, PortsAreMadeSimulatedOrRealAndOkWritesThem) {
    ASSERT_TRUE(store.WriteText("COMDEV2", "sim"));
    ASSERT_TRUE(store.WriteText("COMDEV3", "/dev/ttyUSB7"));
    setup.Open();
    auto ports = setup.Ports();
    EXPECT_TRUE(ports[1].Simulated);
    EXPECT_EQ(ports[1].Path, "sim");
    EXPECT_EQ(ports[1].State, "simulated emulator");
    EXPECT_TRUE(ports[1].Usable);
    EXPECT_FALSE(ports[2].Simulated);

    setup.ChooseSimulated(1, false);
    setup.ChooseSimulated(2, true);
    ports = setup.Ports();
    EXPECT_EQ(ports[1].Path, "/dev/ttyS1");
    EXPECT_FALSE(ports[1].Simulated);
    EXPECT_EQ(ports[2].Path, "sim");
    EXPECT_EQ(ports[2].State, "simulated emulator");
    EXPECT_EQ(store.ReadLongText("COMDEV2"), "sim") << "nothing is written before OK";

    ws->EmulatorFound = true;
    EXPECT_TRUE(setup.Accept()) << "COM2, the chosen port, is another line now";
    EXPECT_EQ(app::ComDevicePath(store, 2), "/dev/ttyS1");
    EXPECT_EQ(app::ComDevicePath(store, 3), "sim");
    EXPECT_EQ(store.ReadLongText("COMREAL3"), "/dev/ttyUSB7");

    // Another port's kind alone needs no new search.
    setup.Open();
    setup.ChooseSimulated(2, false);
    ws->EmulatorFound = true;
    EXPECT_FALSE(setup.Accept());
    EXPECT_EQ(app::ComDevicePath(store, 3), "/dev/ttyUSB7");
}

TEST_F(EmulatorSetupTest, LastFailureNamesThePortAndWhatHappened) {
    EXPECT_EQ(setup.LastFailure(), "") << "no search yet";
    port->OpenResult = {PortProblem::Busy, "in use by another program"};
    ws->Config.ComPort = 3;
    EXPECT_FALSE(emu.LookForEmulator());
    EXPECT_EQ(setup.LastFailure(), "Last search: COM3 (/dev/ttyS2): in use by another program");

    // The port opens but nothing answers on it.
    port->OpenResult = {};
    port->Responder = nullptr;
    EXPECT_FALSE(emu.LookForEmulator());
    EXPECT_EQ(setup.LastFailure(),
              "Last search: COM3 (/dev/ttyS2): the port opened but no emulator answered");

    AnswerWith({{cmdIdentify, DataReply({0, 0, 0, 1})}});
    EXPECT_TRUE(emu.LookForEmulator());
    EXPECT_EQ(setup.LastFailure(), "");
    EXPECT_NE(std::string(TextComDevHint).find("COMDEV1-COMDEV4 in ORB.INI"), std::string::npos);
}

// A pseudo-terminal whose slave path the probe looks at, with inotify watching for any open
// of it: opening a serial device raises its modem lines, so the probe must never open one.
class ProbeWithoutOpening : public EmulatorTest {
protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
        watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, slave.c_str(), IN_OPEN), 0);
    }
    void TearDown() override {
        if (watch >= 0)
            close(watch);
        if (master >= 0)
            close(master);
    }
    // The opens of the slave since the last call.
    int Opens() {
        char events[4096];
        int opens = 0;
        for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
            opens += static_cast<int>(n / sizeof(inotify_event));
        return opens;
    }
    int master = -1;
    int watch = -1;
    std::string slave;
};

TEST_F(ProbeWithoutOpening, StatesComeFromTheNodeAlone) {
    EXPECT_TRUE(ProbePortPath(slave).Ok());
    EXPECT_EQ(Opens(), 0);

    // Held by another program (locked as ORB locks the port it uses).
    const int other = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    Opens();
    const PortStatus busy = ProbePortPath(slave);
    EXPECT_EQ(busy.Problem, PortProblem::Busy);
    EXPECT_EQ(busy.Reason, "in use by another program");
    close(other);
    EXPECT_EQ(Opens(), 0);

    struct Case {
        std::string Path;
        PortProblem Problem;
        const char* Reason;
    };
    for (const Case& c :
         {Case{dir.File("ttyNONE"), PortProblem::Missing, "no such device"},
          Case{dir.Write("plain", "x"), PortProblem::NotSerial, "not a serial device"},
          Case{"/dev/null", PortProblem::NotSerial, "not a serial device"},
          Case{"", PortProblem::Missing, "no device path set"}}) {
        const PortStatus status = ProbePortPath(c.Path);
        EXPECT_EQ(status.Problem, c.Problem) << c.Path;
        EXPECT_EQ(status.Reason, c.Reason) << c.Path;
    }

    // A stable name such as /dev/serial/by-id/... is a symbolic link to the device: it reads
    // as the device itself, and a link whose device is gone as a missing device.
    const std::string byId = dir.File("usb-Adapter_A1B2C3-if00-port0");
    ASSERT_EQ(symlink(slave.c_str(), byId.c_str()), 0);
    EXPECT_TRUE(ProbePortPath(byId).Ok());
    const std::string gone = dir.File("usb-Unplugged-if00-port0");
    ASSERT_EQ(symlink(dir.File("ttyUSB9").c_str(), gone.c_str()), 0);
    EXPECT_EQ(ProbePortPath(gone).Problem, PortProblem::Missing);
    EXPECT_EQ(Opens(), 0);

    // The setup dialog's view of the four ports opens none of them.
    ASSERT_TRUE(store.WriteText("COMDEV2", slave));
    EmulatorSetup setup(link, emu, *ws, ui, store);
    EXPECT_EQ(setup.Ports()[1].State, "ready");
    EXPECT_TRUE(setup.Ports()[1].Usable);
    EXPECT_EQ(Opens(), 0);
}

TEST_F(ProbeWithoutOpening, UnreadableDeviceNamesTheGroupToJoin) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may open anything";
    ASSERT_EQ(chmod(slave.c_str(), 0), 0);
    const PortStatus status = ProbePortPath(slave);
    EXPECT_EQ(status.Problem, PortProblem::NoPermission);
    EXPECT_EQ(status.Reason.rfind("permission denied", 0), 0u) << status.Reason;
    EXPECT_EQ(Opens(), 0);
}

} // namespace
} // namespace orb::testing
