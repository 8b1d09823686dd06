// The simulated port: its device path and options, the ORB.INI keys that make a port
// simulated or real, the hardware's waits left out on its line, and (with the simulator
// built) the simulator it starts, keeps, replaces and reaps.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/simulated_port.h"
#include "orb/core/emulator/transact.h"
#include "tests/emulator/emulator_fixture.h"

namespace orb::testing {
namespace {

using namespace std::chrono_literals;
using namespace orb::emulator;
using Words = std::vector<std::string>;

TEST(SimulatedPortPath, OptionsAreTheWordsAfterTheColon) {
    struct Case {
        const char* Path;
        bool Simulated;
        std::optional<Words> Options;
    };
    const Case cases[] = {
        {"sim", true, Words{}},
        {"SIM", true, Words{}},
        {"sim:", true, Words{}},
        {"sim:--family-pod 2 --member-pod 4", true,
         Words{"--family-pod", "2", "--member-pod", "4"}},
        {"sim:  --no-trace\t", true, Words{"--no-trace"}},
        {"sim:--stimulus '/home/a b/s.txt' --x\"y z\"", true,
         Words{"--stimulus", "/home/a b/s.txt", "--xy z"}},
        {"sim:--stimulus 'unbalanced", true, std::nullopt},
        {"/dev/ttyS0", false, std::nullopt},
        {"simulator", false, std::nullopt},
        {"/dev/sim", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(IsSimulatedPortPath(c.Path), c.Simulated);
        EXPECT_EQ(SimulatedPortOptions(c.Path), c.Options);
    }
}

TEST(SimulatedPortPath, APathMadeForOptionsGivesThemBack) {
    for (const Words& options :
         {Words{}, Words{"--member-pod", "4"}, Words{"--stimulus", "a b's \"c\"", ""}}) {
        const std::string path = SimulatedPortPathWith(options);
        EXPECT_TRUE(IsSimulatedPortPath(path)) << path;
        EXPECT_EQ(SimulatedPortOptions(path), options) << path;
    }
    EXPECT_EQ(SimulatedPortPathWith({}), "sim");
}

TEST(SimulatedPortSettings, APortMadeSimulatedAndRealAgainKeepsTheUsersPath) {
    TempDir dir;
    app::SettingsStore store(dir.File("ORB.INI"));
    ASSERT_TRUE(store.WriteText("COMDEV2", "/dev/ttyUSB0"));
    ASSERT_TRUE(store.WriteText("COMDEV3", "sim:--no-trace"));

    ASSERT_TRUE(SetPortSimulated(store, 2, true));
    EXPECT_EQ(app::ComDevicePath(store, 2), "sim");
    EXPECT_EQ(RealPortPath(store, 2), "/dev/ttyUSB0");
    ASSERT_TRUE(SetPortSimulated(store, 2, false));
    EXPECT_EQ(app::ComDevicePath(store, 2), "/dev/ttyUSB0");

    // A port on its default path goes back to it; simulator options stay on a port that is
    // simulated already; a real port made real is left alone.
    ASSERT_TRUE(SetPortSimulated(store, 1, true));
    EXPECT_EQ(app::ComDevicePath(store, 1), "sim");
    ASSERT_TRUE(SetPortSimulated(store, 1, false));
    EXPECT_EQ(app::ComDevicePath(store, 1), "/dev/ttyS0");
    ASSERT_TRUE(SetPortSimulated(store, 3, true));
    EXPECT_EQ(app::ComDevicePath(store, 3), "sim:--no-trace");
    ASSERT_TRUE(SetPortSimulated(store, 4, false));
    EXPECT_EQ(store.ReadLongText("COMDEV4"), app::MissingText);
}

// The identification's wait for the hardware is made on a real line only.
TEST_F(EmulatorTest, IdentificationWaitsForTheHardwareOnlyOnARealLine) {
    AnswerWith({{cmdIdentify, DataReply({0, 0, 0, 1})}});
    for (const bool simulated : {false, true}) {
        SCOPED_TRACE(simulated);
        port->SimulatedLine = simulated;
        clock.Sleeps.clear();
        ASSERT_TRUE(emu.LookForEmulator());
        const bool waited = std::find(clock.Sleeps.begin(), clock.Sleeps.end(),
                                      link::Duration(750ms)) != clock.Sleeps.end();
        EXPECT_EQ(waited, !simulated);
    }
}

#ifdef TARNWICK_SIM_PATH
// A simulated port on a real pseudo-terminal to the built simulator, for an XX emulating
// the F84 of the shipped DEVICE.TBL.
class SimulatedPortTest : public ::testing::Test {
protected:
    SimulatedPortTest() {
        ::setenv("TARNWICK_SIM", TARNWICK_SIM_PATH, 1);
        ws.ProgramDir = ORB_TEST_DATA_DIR;
        ws.Config.ProductId = app::ProductXX;
        ws.Config.DeviceName = "F84";
    }

    // Whether the process is still there (a zombie included).
    static bool ProcessExists(pid_t pid) {
        return std::filesystem::exists("/proc/" + std::to_string(pid));
    }

    app::Workspace ws;
    link::SteadyClock clock;
    SimulatedEmulatorPort port{ws, clock, link::MakePosixSerialPort()};
};

TEST_F(SimulatedPortTest, StartsTheSimulatorForTheModelAndDeviceAndKeepsItWhileClosed) {
    ASSERT_TRUE(port.Open("sim:--firmware 2.1").Ok());
    EXPECT_TRUE(port.Simulated());
    EXPECT_EQ(port.Simulator().Model(), "XX");
    EXPECT_EQ(port.Simulator().Arguments(), (Words{"--device", "F84", "--firmware", "2.1"}));
    const pid_t pid = port.Simulator().Pid();

    // The line answers as an emulator: identify reports the firmware the options chose.
    std::uint8_t frame[16];
    const std::size_t length = BuildRequestFrame(frame, app::ProductXX, cmdIdentify, 0, 0, 0);
    ASSERT_TRUE(port.Write(frame, length));
    std::vector<std::uint8_t> reply;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (reply.size() < 14 && std::chrono::steady_clock::now() < deadline) {
        std::uint8_t byte = 0;
        if (port.Read(byte) == 1)
            reply.push_back(byte);
        else
            port.WaitReadable(100ms);
    }
    ASSERT_EQ(reply.size(), 14u);
    EXPECT_EQ(reply[10], 2);
    EXPECT_EQ(reply[9], 1);

    port.Close();
    EXPECT_FALSE(port.Simulated());
    EXPECT_TRUE(port.Simulator().Running());
    ASSERT_TRUE(port.Open("sim:--firmware 2.1").Ok());
    EXPECT_EQ(port.Simulator().Pid(), pid) << "the same simulator serves the reopened port";
}

TEST_F(SimulatedPortTest, AKilledSimulatorIsReapedSaidInWordsAndReplacedByTheNextOpen) {
    ASSERT_TRUE(port.Open("sim").Ok());
    const pid_t pid = port.Simulator().Pid();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(port.Simulator().WaitForEnd(5s));
    // Reaped as it ended, with nothing asked of the port.
    for (int i = 0; i < 100 && ProcessExists(pid); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_TRUE(port.HungUp());
    EXPECT_EQ(port.EndReason(), "The simulated emulator has ended (killed by signal 9).");

    port.Close();
    ASSERT_TRUE(port.Open("sim").Ok());
    EXPECT_NE(port.Simulator().Pid(), pid);
    EXPECT_TRUE(port.Simulator().Running());
    EXPECT_EQ(port.EndReason(), "");
}

TEST_F(SimulatedPortTest, ANewModelStartsAnotherSimulatorAndARealPathEndsIt) {
    ASSERT_TRUE(port.Open("sim").Ok());
    const pid_t xx = port.Simulator().Pid();
    port.Close();
    ws.Config.ProductId = app::Product5X;
    ws.Config.DeviceName = "54";
    ASSERT_TRUE(port.Open("sim").Ok());
    EXPECT_NE(port.Simulator().Pid(), xx);
    EXPECT_EQ(port.Simulator().Model(), "5X");
    EXPECT_EQ(port.Simulator().Arguments(), (Words{"--device", "54"}));
    port.Close();

    EXPECT_EQ(port.Open("/dev/null").Problem, link::PortProblem::NotSerial);
    EXPECT_FALSE(port.Simulator().Running());
    EXPECT_FALSE(port.Simulated());
}

// Each model is found on a simulated port as the device ORB is set to: a Halvard gets the
// PODs that emulate it.
TEST_F(SimulatedPortTest, EveryModelIsFoundAsTheDevice) {
    struct Case {
        std::uint8_t ProductId;
        const char* Device;
        const char* Title;
    };
    for (const Case& c :
         {Case{app::Product5X, "54", "Tarnwick 5X"}, Case{app::ProductXX, "F84", "Tarnwick XX"},
          Case{app::ProductHalvard, "F84", "Tarnwick Halvard/XX"},
          Case{app::ProductHalvard, "54", "Tarnwick Halvard/5X"}}) {
        SCOPED_TRACE(c.Title);
        TempDir dir;
        app::SettingsStore store(dir.File("ORB.INI"));
        RecordingUiPort ui;
        app::Workspace ws;
        ws.ProgramDir = ORB_TEST_DATA_DIR;
        ws.Config.ProductId = c.ProductId;
        ws.Config.DeviceName = c.Device;
        link::Link link(
            ws, clock, store,
            std::make_unique<SimulatedEmulatorPort>(ws, clock, link::MakePosixSerialPort()));
        link.OverridePortPath(1, "sim");
        Emulator emulator(link, ws, ui, store);
        EXPECT_TRUE(emulator.LookForEmulator());
        EXPECT_TRUE(ws.EmulatorFound) << ui.LastStatus();
        EXPECT_EQ(ui.Captions.back(), EmulatorTitle(c.Title, 1));
    }
}

TEST_F(SimulatedPortTest, AFailedStartIsTheReasonThePortCannotOpen) {
    ws.Config.ProductId = app::ProductNone;
    EXPECT_EQ(port.Open("sim").Reason, "no emulator model chosen for the simulated emulator");
    ws.Config.ProductId = app::ProductXX;
    const link::PortStatus status = port.Open("sim:--no-such-option");
    EXPECT_FALSE(status.Ok());
    EXPECT_NE(status.Reason.find("exit status"), std::string::npos) << status.Reason;
    EXPECT_NE(status.Reason.find("no-such-option"), std::string::npos) << status.Reason;
    EXPECT_FALSE(port.IsOpen());
}
#endif

} // namespace
} // namespace orb::testing
