// The link against the simulated emulator over a real pseudo-terminal: detection of every
// model and POD combination, the speed switch, a missing emulator, each way a transaction
// can fail (provoked by the simulator's fault switches) and the recovery by Reset Tarnwick.
#include <gtest/gtest.h>

#include <ostream>

#include <cctype>
#include <chrono>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::testing {
namespace {

using namespace std::chrono_literals;
using namespace orb::link;
using namespace orb::emulator;
using app::Command;
using enum app::CoreFamilyKind;

// Receive deadline for these tests: long enough for any machine to answer, short enough to
// provoke timeouts quickly.
constexpr auto TestTimeout = 1500ms;

class SimLinkTest : public ::testing::Test {
protected:
    SimLinkTest()
        : clock(true), store(dir.File("ORB.INI")), ws(std::make_unique<app::Workspace>()),
          link(*ws, clock, store, MakePosixSerialPort()) {
        link.SetReceiveTimeout(TestTimeout);
    }

    // Starts the simulator for model (with extra options) and points COM port at it.
    void Start(std::string_view model, const std::vector<std::string>& args = {}, int com = 1) {
        SteadyClock real;
        const app::Result started = sim.Start(TARNWICK_SIM_PATH, model, args, real);
        ASSERT_TRUE(started.Ok) << started.Message;
        ws->Config.ProductId = ProductIdForModel(model);
        ws->Config.ComPort = static_cast<std::uint8_t>(com);
        link.OverridePortPath(com, sim.LinkPath());
    }
    std::vector<std::string> ErrorStatuses() const {
        std::vector<std::string> texts;
        for (const auto& s : ui.Statuses)
            if (s.Colour == StatusColour::Error)
                texts.push_back(s.Text);
        return texts;
    }

    TempDir dir;
    FakeClock clock; // fixed delays cost nothing, real waits still count
    app::SettingsStore store;
    std::unique_ptr<app::Workspace> ws;
    RecordingUiPort ui;
    Link link;
    Emulator emu{link, *ws, ui, store};
    SimulatorProcess sim;
};

struct DetectCase {
    const char* Model;
    std::vector<std::string> Args;
    int Com;
    const char* Title;
    std::vector<std::string> Errors; // red status messages in order
    bool Found;
    // CoreFamily before and after: a detection that leaves it alone starts from the core a
    // wrong write would give.
    app::CoreFamilyKind Before, After;
    bool Trace;
};
// Shown in test listings in place of the bytes of the object.
void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << c.Model << " on COM" << c.Com;
}

class SimDetectionTest : public SimLinkTest, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(SimDetectionTest, IdentifiesModelAndPods) {
    const DetectCase& c = GetParam();
    Start(c.Model, c.Args, c.Com);
    ws->CoreFamily = c.Before;
    EXPECT_TRUE(emu.LookForEmulator());
    EXPECT_EQ(ui.Captions.back(), c.Title);
    EXPECT_EQ(ErrorStatuses(), c.Errors);
    if (c.Errors.empty()) {
        EXPECT_EQ(ui.LastStatus(), "Ready.");
    }
    EXPECT_EQ(ws->EmulatorFound, c.Found);
    EXPECT_EQ(ws->CoreFamily, c.After);
    EXPECT_EQ(ws->TraceAvailable, c.Trace);
    EXPECT_EQ(ws->Commands[Command::ViewTrace].Visible, c.Trace);
    EXPECT_EQ(ui.Beeps.size(), c.Errors.size());
    EXPECT_TRUE(ws->Commands[Command::FileResetTarnwick].Enabled);
    EXPECT_TRUE(ui.CommErrors.empty());
    EXPECT_EQ(store.ReadInt("PRODID"), ws->Config.ProductId);
}

const std::string Base = "Brenmark Design Environment - ";

INSTANTIATE_TEST_SUITE_P(
    Models, SimDetectionTest,
    ::testing::Values(DetectCase{"5X",
                                 {},
                                 3,
                                 "Brenmark Design Environment - Tarnwick 5X on COM3",
                                 {},
                                 true,
                                 MidRange14,
                                 Baseline12,
                                 false},
                      DetectCase{"XX",
                                 {},
                                 1,
                                 "Brenmark Design Environment - Tarnwick XX on COM1",
                                 {},
                                 true,
                                 Baseline12,
                                 MidRange14,
                                 false},
                      DetectCase{"HALVARD",
                                 {"--family-pod", "0", "--member-pod", "0"},
                                 2,
                                 "Brenmark Design Environment - Tarnwick Halvard/5X on COM2",
                                 {},
                                 true,
                                 MidRange14,
                                 Baseline12,
                                 true},
                      DetectCase{"HALVARD",
                                 {"--family-pod", "2", "--member-pod", "7", "--no-trace"},
                                 1,
                                 "Brenmark Design Environment - Tarnwick Halvard/XX on COM1",
                                 {},
                                 true,
                                 Baseline12,
                                 MidRange14,
                                 false},
                      DetectCase{"HALVARD",
                                 {"--family-pod", "3", "--member-pod", "4"},
                                 1,
                                 "Brenmark Design Environment - Tarnwick Halvard/NONE on COM1",
                                 {"Family POD not installed!"},
                                 false,
                                 Baseline12,
                                 Baseline12,
                                 true},
                      DetectCase{
                          "HALVARD",
                          {"--family-pod", "0", "--member-pod", "15"},
                          1,
                          "Brenmark Design Environment - Tarnwick Halvard/NONE on COM1",
                          {"Member POD not installed!", "Member POD not correct or missing!"},
                          false,
                          MidRange14,
                          MidRange14,
                          true},
                      DetectCase{"HALVARD",
                                 {"--family-pod", "2", "--member-pod", "15"},
                                 1,
                                 "Brenmark Design Environment - Tarnwick Halvard/NONE on COM1",
                                 {"Member POD not installed!"},
                                 false,
                                 Baseline12,
                                 Baseline12,
                                 true},
                      DetectCase{"HALVARD",
                                 {"--family-pod", "2", "--member-pod", "0"},
                                 1,
                                 "Brenmark Design Environment - Tarnwick Halvard/NONE on COM1",
                                 {"Member POD not correct or missing!"},
                                 false,
                                 Baseline12,
                                 Baseline12,
                                 true}),
    // The model, its switches and the port, the PODs as F and M, e.g.
    // HALVARD_F_2_M_7_no_trace_COM1.
    [](const ::testing::TestParamInfo<DetectCase>& info) {
        std::string name = info.param.Model;
        for (const std::string& arg : info.param.Args)
            name += "_" + (arg == "--family-pod" ? "F" : arg == "--member-pod" ? "M" : arg);
        name += "_COM" + std::to_string(info.param.Com);
        std::string clean;
        for (char c : name) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                clean += c;
            else if (clean.empty() || clean.back() != '_')
                clean += '_';
        }
        return clean;
    });

TEST_F(SimLinkTest, TraceSuppressedHalvard) {
    Start("HALVARD", {"--family-pod", "2", "--member-pod", "1", "--trace-suppressed"});
    ASSERT_TRUE(emu.LookForEmulator());
    EXPECT_TRUE(ws->TraceAvailable);
    EXPECT_TRUE(ws->TraceSuppressed);
}

TEST_F(SimLinkTest, SpeedSwitchTo38400WithBothFirmwares) {
    for (const char* firmware : {"2.0", "2.1"}) {
        SCOPED_TRACE(firmware);
        Start("HALVARD", {"--family-pod", "2", "--member-pod", "1", "--firmware", firmware});
        ws->Config.BaudIndex = 1;
        ASSERT_TRUE(emu.LookForEmulator());
        EXPECT_TRUE(ws->EmulatorFound);
        EXPECT_EQ(ws->FirmwareVersion, firmware);
        EXPECT_TRUE(link.LineFast());
        EXPECT_EQ(ui.LastStatus(), "Ready.");
        // The emulator still answers at the new speed.
        EXPECT_TRUE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
        sim.Stop();
    }
}

TEST_F(SimLinkTest, RegisterWriteAndReadBackEndToEnd) {
    Start("XX");
    ASSERT_TRUE(emu.LookForEmulator());
    ASSERT_TRUE(emu.Transact(cmdWriteRegister, 2, 0x0020, 0x005A, 0));
    ASSERT_TRUE(emu.Transact(cmdReadRegister, 1, 0x0020, 0, 11));
    EXPECT_EQ(ws->ReplyBuffer[7], 0x5A);
    ASSERT_TRUE(emu.Transact(cmdSetPC, 1, 0x01FF, 0, 0));
    ASSERT_TRUE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
    EXPECT_EQ(ws->ReplyBuffer[7] | ws->ReplyBuffer[8] << 8, 0x01FF);
}

TEST_F(SimLinkTest, SilentEmulatorIsNotFoundAfterOneTimeout) {
    Start("XX", {"--short-reply", "10:3"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(emu.LookForEmulator());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ui.LastStatus(), "Tarnwick not found! Use File.Tarnwick Setup.");
    EXPECT_EQ(ErrorStatuses().size(), 1u);
    EXPECT_TRUE(ui.CommErrors.empty());
    EXPECT_FALSE(ws->EmulatorFound);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.LastCommError(), ReceiveTimeoutFlag);
    EXPECT_GE(elapsed, TestTimeout);
    EXPECT_LT(elapsed, 3 * TestTimeout); // one deadline, not one per missing byte
}

TEST_F(SimLinkTest, NothingOnThePathIsNotFound) {
    Start("XX");
    link.OverridePortPath(1, dir.File("no-such-tty"));
    EXPECT_FALSE(emu.LookForEmulator());
    EXPECT_EQ(ui.LastStatus(), "Tarnwick not found! Use File.Tarnwick Setup.");
    EXPECT_EQ(link.LastOpenStatus().Problem, PortProblem::Missing);
}

TEST_F(SimLinkTest, ShortReadPCOpensTheDialog) {
    Start("XX", {"--short-reply", "12:3"});
    ASSERT_TRUE(emu.LookForEmulator());
    EXPECT_FALSE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
    ASSERT_EQ(ui.CommErrors.size(), 1u);
    const CommErrorFields& f = ui.CommErrors[0];
    EXPECT_EQ(
        (std::vector<int>{f.Command, f.Param1, f.Param2, f.Expected, f.Received, f.Ack, f.CommErr}),
        (std::vector<int>{12, 0, 0, 11, 3, 2, 16384}));
    EXPECT_FALSE(ws->EmulatorFound);
    EXPECT_EQ(ui.LastStatus(), "Communication Error!");
}

TEST_F(SimLinkTest, StepWithoutAnswerReopensAndTheLinkStillWorks) {
    Start("XX", {"--hold-reset"});
    ASSERT_TRUE(emu.LookForEmulator());
    ws->Busy = true;
    EXPECT_FALSE(emu.Transact(cmdStep, 0, 0, 0, 11));
    EXPECT_EQ(ui.LastStatus(), "Processor RESET or SLEEP!");
    EXPECT_TRUE(ui.CommErrors.empty());
    EXPECT_TRUE(ws->EmulatorFound);
    EXPECT_TRUE(ws->NeedsBringUp);
    EXPECT_FALSE(ws->Busy);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
}

TEST_F(SimLinkTest, OscillatorFailureReopensSilently) {
    Start("XX", {"--no-reply", "35"});
    ASSERT_TRUE(emu.LookForEmulator());
    const std::size_t statuses = ui.Statuses.size();
    EXPECT_FALSE(emu.Transact(cmdSetOscillator, 1, 1, 0, 0));
    EXPECT_EQ(ui.Statuses.size(), statuses);
    EXPECT_TRUE(ui.CommErrors.empty());
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(ws->NeedsBringUp);
    EXPECT_TRUE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
}

TEST_F(SimLinkTest, ResetTarnwickRecoversAfterAFault) {
    Start("XX", {"--no-reply", "12@1"});
    ASSERT_TRUE(emu.LookForEmulator());
    ui.Show(View::Editor);
    ws->NeedsBuild = false;
    EXPECT_FALSE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
    ASSERT_EQ(ui.CommErrors.size(), 1u);
    EXPECT_EQ(ui.CommErrors[0].Received, 0);
    ASSERT_FALSE(ws->EmulatorFound);
    EXPECT_FALSE(ws->Commands[Command::ButtonGo].Enabled);

    emu.ResetEmulator();
    EXPECT_TRUE(ws->EmulatorFound);
    EXPECT_EQ(ui.LastStatus(), "Ready.");
    EXPECT_TRUE(ws->NeedsBringUp);
    EXPECT_TRUE(ws->Commands[Command::ButtonGo].Enabled);
    EXPECT_TRUE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
}

TEST_F(SimLinkTest, VanishedEmulatorFailsWithinTheDeadline) {
    Start("XX");
    ASSERT_TRUE(emu.LookForEmulator());
    sim.Stop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * TestTimeout);
    ASSERT_EQ(ui.CommErrors.size(), 1u);
}

} // namespace
} // namespace orb::testing
