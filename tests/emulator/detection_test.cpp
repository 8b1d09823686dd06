// Detection against a scripted emulator: titles, core family, firmware, the Halvard POD
// checks in order, the speed switch and what is written to ORB.INI.
#include <gtest/gtest.h>

#include "orb/core/app/command_groups.h"
#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/transact.h"
#include "tests/emulator/emulator_fixture.h"

namespace orb::testing {
namespace {

using namespace std::chrono_literals;
using namespace orb::link;
using namespace orb::emulator;
using Bytes = RecordingSerialPort::Bytes;
using app::Command;
using enum app::CoreFamilyKind;

class DetectionTest : public EmulatorTest {
protected:
    // An emulator answering identify with firmware major.minor and, for a Halvard, the
    // POD byte and status byte given.
    void Emulator(std::uint8_t major, std::uint8_t minor, std::uint8_t pods = 0,
                  std::uint8_t status = 0) {
        AnswerWith({{cmdIdentify, DataReply({0, 0, minor, major})},
                    {cmdReadPods, DataReply({pods, 0})},
                    {cmdBreakControl, Ack()},
                    {cmdReadStatus, DataReply({status, 0})}});
    }
    static std::uint8_t Pods(int family, int member, bool trace = true) {
        return static_cast<std::uint8_t>(family | member << 2 | (trace ? 0 : 0x40));
    }
    // The request frames written, without the acknowledgement bytes.
    std::vector<Bytes> Frames() const {
        std::vector<Bytes> frames;
        for (const Bytes& w : port->Writes)
            if (w.size() >= 9 && w[0] == 0x3C)
                frames.push_back(w);
        return frames;
    }
    std::vector<std::uint8_t> CommandsSent() const {
        std::vector<std::uint8_t> commands;
        for (const Bytes& f : Frames())
            commands.push_back(f[3]);
        return commands;
    }
};

TEST_F(DetectionTest, FiveXAndXXGiveTitleCoreFamilyAndReady) {
    struct Case {
        std::uint8_t Id;
        int Com;
        app::CoreFamilyKind Family;
        const char* Title;
    };
    for (Case c :
         {Case{app::Product5X, 3, Baseline12, "Brenmark Design Environment - Tarnwick 5X on COM3"},
          Case{app::ProductXX, 2, MidRange14,
               "Brenmark Design Environment - Tarnwick XX on COM2"}}) {
        ws->Config.ProductId = c.Id;
        ws->Config.ComPort = static_cast<std::uint8_t>(c.Com);
        ws->CoreFamily = c.Family == Baseline12 ? MidRange14 : Baseline12; // the other core
        Emulator(1, 3);
        const auto start = clock.Now();
        EXPECT_TRUE(emu.LookForEmulator());
        EXPECT_GE(clock.Now() - start, 750ms);
        EXPECT_TRUE(ws->EmulatorFound);
        EXPECT_EQ(ws->CoreFamily, c.Family);
        EXPECT_EQ(ws->FirmwareVersion, "1.3");
        EXPECT_EQ(ui.Captions.front(), "Brenmark Design Environment");
        EXPECT_EQ(ui.Captions.back(), c.Title);
        EXPECT_EQ(ui.LastStatus(), "Ready.");
        EXPECT_FALSE(ws->Busy);
        EXPECT_FALSE(ws->TraceAvailable);
        EXPECT_FALSE(ws->Commands[Command::ViewTrace].Visible);
        EXPECT_TRUE(ws->Commands[Command::FileResetTarnwick].Enabled);
        EXPECT_EQ(store.ReadInt("PRODID"), c.Id);
        EXPECT_EQ(CommandsSent(), std::vector<std::uint8_t>{cmdIdentify});
        EXPECT_EQ(port->OpenPaths.back(), "/dev/ttyS" + std::to_string(c.Com - 1));
        EXPECT_FALSE(ui.BusyCursor.back());
        ui.Captions.clear();
        port->Writes.clear();
    }
}

TEST_F(DetectionTest, HalvardPodChecksInOrder) {
    struct Case {
        int Family, Member;
        std::vector<std::string> Messages; // each in red, with a beep
        const char* Model;
        bool Found;
        std::optional<app::CoreFamilyKind> CoreFamily; // empty: left as it was
    };
    const Case cases[] = {
        {0, 0, {}, "Tarnwick Halvard/5X", true, Baseline12},
        {2, 1, {}, "Tarnwick Halvard/XX", true, MidRange14},
        {2, 14, {}, "Tarnwick Halvard/XX", true, MidRange14},
        {3, 0, {"Family POD not installed!"}, "Tarnwick Halvard/NONE", false, std::nullopt},
        {3, 15, {"Family POD not installed!"}, "Tarnwick Halvard/NONE", false, std::nullopt},
        {2, 15, {"Member POD not installed!"}, "Tarnwick Halvard/NONE", false, std::nullopt},
        {0,
         15,
         {"Member POD not installed!", "Member POD not correct or missing!"},
         "Tarnwick Halvard/NONE",
         false,
         std::nullopt},
        {0,
         4,
         {"Member POD not correct or missing!"},
         "Tarnwick Halvard/NONE",
         false,
         std::nullopt},
        {2,
         0,
         {"Member POD not correct or missing!"},
         "Tarnwick Halvard/NONE",
         false,
         std::nullopt},
        {1, 3, {}, "", true, std::nullopt},
    };
    ws->Config.ProductId = app::ProductHalvard;
    for (const Case& c : cases)
        for (app::CoreFamilyKind before : {Baseline12, MidRange14}) {
            SCOPED_TRACE(::testing::Message() << "family " << c.Family << " member " << c.Member
                                              << " core before " << static_cast<int>(before));
            ui.Statuses.clear();
            ui.Beeps.clear();
            ws->CoreFamily = before;
            Emulator(2, 0, Pods(c.Family, c.Member));
            EXPECT_TRUE(emu.IdentifyEmulator());
            std::vector<std::string> errors;
            for (const auto& s : ui.Statuses)
                if (s.Colour == StatusColour::Error)
                    errors.push_back(s.Text);
            EXPECT_EQ(errors, c.Messages);
            EXPECT_EQ(ui.Beeps.size(), c.Messages.size());
            EXPECT_EQ(ws->EmulatorFound, c.Found);
            EXPECT_EQ(ws->CoreFamily, c.CoreFamily.value_or(before));
            EXPECT_EQ(ui.Captions.back(), EmulatorTitle(c.Model, 1));
            EXPECT_EQ(ws->FamilyPod, c.Family);
            EXPECT_EQ(ws->MemberPod, c.Member);
        }
    EXPECT_EQ(EmulatorTitle("Tarnwick Halvard/NONE", 1),
              "Brenmark Design Environment - Tarnwick Halvard/NONE on COM1");
}

TEST_F(DetectionTest, HalvardTraceFlagsAndCommandOrder) {
    ws->Config.ProductId = app::ProductHalvard;
    Emulator(2, 1, Pods(2, 3, true), 0x00);
    const auto start = clock.Now();
    ASSERT_TRUE(emu.IdentifyEmulator());
    EXPECT_LT(clock.Now() - start, 750ms); // the Halvard waits 450 ms
    EXPECT_TRUE(ws->TraceAvailable);
    EXPECT_FALSE(ws->TraceSuppressed);
    EXPECT_TRUE(ws->Commands[Command::ViewTrace].Visible);
    EXPECT_EQ(CommandsSent(), (std::vector<std::uint8_t>{cmdIdentify, cmdReadPods, cmdBreakControl,
                                                         cmdReadStatus}));
    EXPECT_EQ(Frames()[2][6], 0x50); // break control parameter

    Emulator(2, 1, Pods(2, 3, false), 0x80);
    ASSERT_TRUE(emu.IdentifyEmulator());
    EXPECT_FALSE(ws->TraceAvailable);
    EXPECT_TRUE(ws->TraceSuppressed);
    EXPECT_FALSE(ws->Commands[Command::ViewTrace].Visible);
}

TEST_F(DetectionTest, SpeedSwitchParameterFollowsTheFirmware) {
    ws->Config.ProductId = app::ProductHalvard;
    ws->Config.BaudIndex = 1;
    for (auto [minor, parameter] : {std::pair{0, 12}, std::pair{1, 2}}) {
        port->Writes.clear();
        Emulator(2, static_cast<std::uint8_t>(minor), Pods(0, 0));
        ASSERT_TRUE(emu.IdentifyEmulator());
        EXPECT_EQ(CommandsSent(),
                  (std::vector<std::uint8_t>{cmdIdentify, cmdSetBaud, cmdIdentify, cmdReadPods,
                                             cmdBreakControl, cmdReadStatus}));
        EXPECT_EQ(Frames()[1][6], parameter);
        EXPECT_EQ(port->Speeds.back(), 38400);
        EXPECT_TRUE(link.LineFast());
    }
}

TEST_F(DetectionTest, FailedSpeedSwitchEndsNotFound) {
    ws->Config.ProductId = app::ProductHalvard;
    ws->Config.BaudIndex = 1;
    port->FailSetSpeed = true;
    Emulator(2, 0, Pods(0, 0));
    EXPECT_FALSE(emu.IdentifyEmulator());
    EXPECT_FALSE(ws->EmulatorFound);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(ui.LastStatus(), "Tarnwick not found! Use File.Tarnwick Setup.");
    EXPECT_FALSE(ws->Commands[Command::FileResetTarnwick].Enabled);
    EXPECT_FALSE(ui.BusyCursor.back());
    EXPECT_NE(store.ReadInt("PRODID"), app::ProductHalvard);
}

TEST_F(DetectionTest, NoAnswerOrNoPortGivesTheOneNotFoundMessage) {
    for (bool portOpens : {true, false}) {
        port->OpenResult = portOpens
                               ? link::PortStatus{}
                               : link::PortStatus{link::PortProblem::Missing, "no such device"};
        ui.Statuses.clear();
        ui.Beeps.clear();
        ws->EmulatorFound = true;
        EXPECT_FALSE(emu.LookForEmulator());
        EXPECT_EQ(ui.Statuses.front().Text, "Looking for Tarnwick...");
        EXPECT_EQ(ui.LastStatus(), "Tarnwick not found! Use File.Tarnwick Setup.");
        EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
        EXPECT_EQ(ui.Beeps, std::vector<BeepKind>{BeepKind::Warning});
        EXPECT_FALSE(ws->EmulatorFound);
        EXPECT_FALSE(link.IsOpen());
        EXPECT_FALSE(ws->Commands[Command::FileResetTarnwick].Enabled);
        EXPECT_TRUE(ui.CommErrors.empty());
        EXPECT_EQ(ui.Captions.back(), "Brenmark Design Environment");
        EXPECT_FALSE(ws->Busy);
    }
}

TEST_F(DetectionTest, NoModelChosenLeavesThePortAlone) {
    ws->Config.ProductId = 0;
    EXPECT_FALSE(emu.LookForEmulator());
    EXPECT_EQ(ui.LastStatus(), "Use File.Tarnwick Setup to select emulator.");
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_EQ(ui.Beeps.size(), 1u);
    EXPECT_TRUE(port->OpenPaths.empty());
    EXPECT_FALSE(ws->Busy);
}

TEST_F(DetectionTest, RunCommandsOnOnlyWithAProgramLoaded) {
    Emulator(1, 0);
    ASSERT_TRUE(emu.IdentifyEmulator());
    EXPECT_FALSE(ws->Commands[Command::ButtonGo].Enabled);
    ui.Show(View::Editor);
    ASSERT_TRUE(emu.IdentifyEmulator());
    EXPECT_TRUE(ws->Commands[Command::ButtonGo].Enabled);

    // A program opened without its source has no editor; identifying again (Tarnwick
    // Setup) still gives its run commands back.
    ui.Hide(View::Editor);
    app::DisableRunCommands(*ws);
    ws->OtherFileKind = app::OtherFile::Hex;
    ASSERT_TRUE(emu.IdentifyEmulator());
    EXPECT_TRUE(ws->Commands[Command::ButtonGo].Enabled);
    EXPECT_TRUE(ws->Commands[Command::RunStepOver].Enabled);
}

// What the last search found out, for the setup dialog and for a load that cannot run.
TEST_F(DetectionTest, SearchOutcomeSaysWhatHappenedOnTheLine) {
    port->OpenResult = {link::PortProblem::Busy, "in use by another program"};
    EXPECT_FALSE(emu.LookForEmulator());
    EXPECT_EQ(emu.LastSearchDetail(), "in use by another program");
    EXPECT_EQ(emu.LastSearchStatus(), "Tarnwick not found! Use File.Tarnwick Setup.");

    port->OpenResult = {};
    EXPECT_FALSE(emu.LookForEmulator()); // opens, but nothing answers
    EXPECT_EQ(emu.LastSearchDetail(), "the port opened but no emulator answered");

    Emulator(1, 0);
    EXPECT_TRUE(emu.LookForEmulator());
    EXPECT_EQ(emu.LastSearchDetail(), "");
    EXPECT_EQ(emu.LastSearchStatus(), "");
}

TEST_F(DetectionTest, SimulatorRunKeepsPRODIDOutOfTheSettingsFile) {
    ASSERT_TRUE(store.WriteText("PRODID", "37"));
    emu.SetPersistProductId(false);
    Emulator(1, 0);
    ASSERT_TRUE(emu.IdentifyEmulator());
    EXPECT_EQ(store.ReadInt("PRODID"), 37);
}

} // namespace
} // namespace orb::testing
