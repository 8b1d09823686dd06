// Bring-up and reset against tarnwick-sim: the command sequences of the 5X, the XX and a
// 14-bit Halvard as the simulator received them, the waits, and no second bring-up.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "orb/core/emulator/simulated_port.h"
#include "tests/debug/sim_rig.h"

namespace orb::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

std::string Hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}
std::string WriteRegister(unsigned address, unsigned value) {
    return "64 cmdWriteRegister 2 " + Hex4(address) + " " + Hex4(value);
}
// Fixed delays in tenths of a second (a delay sleeps what is left of it, so a little less).
using Tenths = std::vector<long>;
Tenths Seconds(const std::vector<link::Duration>& sleeps) {
    Tenths tenths;
    for (link::Duration d : sleeps)
        tenths.push_back(std::lround(std::chrono::duration<double>(d).count() * 10));
    return tenths;
}

// The lines from the first one starting with `first` up to and including `count` lines.
Lines Slice(const Lines& log, const std::string& first, std::size_t count) {
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind(first, 0) == 0)
            return {log.begin() + static_cast<std::ptrdiff_t>(i),
                    log.begin() + static_cast<std::ptrdiff_t>(std::min(log.size(), i + count))};
    return {};
}

TEST(BringUpSim, FiveXSendsTheResetVectorAloneAnd36Words) {
    SimRig rig("5X", "54");
    app::Workspace& ws = *rig.parts.ws;
    ASSERT_EQ(ws.CoreFamily, app::CoreFamilyKind::Baseline12);
    std::vector<std::uint16_t> words;
    std::string download = "80 cmdLoadProgram 0000 36";
    for (unsigned i = 0; i <= 0x23; ++i) {
        words.push_back(static_cast<std::uint16_t>(0x0C00 + i));
        download += " " + Hex4(0x0C00 + i);
    }
    rig.WriteProgram(words, {{0x1FF, 0x0A00}}, 0x0FFD); // XT, watchdog on
    rig.parts.MapLines(0, 0x23, 1);
    ws.EditorLineCount = 40;
    ws.LineBreakpoints[3] = 1; // address 2

    ASSERT_TRUE(rig.parts.debugger->ReadyEmulator()) << rig.parts.ui.LastStatus();
    const Lines want{
        "35 cmdSetOscillator 1 0001",
        "43 cmdWriteControl 1 0060",
        "34 cmdSetDevice 1 0000",
        "8 cmdWatchdogOn 0",
        "7 cmdClearMemory 0",
        "65 cmdWriteProgram 2 01FF 0A00",
        download,
        "37 cmdSetBreakpoint 1 0002",
        "65 cmdWriteProgram 2 0002 0000",
        "5 cmdHalt 0",
        "2 cmdReset 0",
        WriteRegister(0x80, 0x40), // W: undefined, random
        WriteRegister(0x00, 0x41),
        WriteRegister(0x01, 0x42),
        WriteRegister(0x02, 0xFF),
        WriteRegister(0x03, 0x18),
        WriteRegister(0x04, 0x43),
        WriteRegister(0x05, 0x44),
        WriteRegister(0x06, 0x45),
        WriteRegister(0x81, 0x3F),
        WriteRegister(0x85, 0x0F),
        WriteRegister(0x86, 0xFF),
        "36 cmdSetPC 1 01FF",
    };
    EXPECT_EQ(rig.Log(), want);
    EXPECT_EQ(ws.Target.ProgramCounter, 0x1FF);
    EXPECT_EQ(ws.ProgramImage[2].Breakpoint, 1);
    EXPECT_FALSE(ws.NeedsBringUp);
    EXPECT_EQ(ws.EditorCaption, "Debugging prog.asm");

    auto& ui = rig.parts.ui;
    EXPECT_EQ(StatusTexts(ui),
              (Lines{"Loading HEX file...", "Setting oscillator type...", "Setting device type...",
                     "Clearing emulation memory...", "Downloading code...",
                     "Setting breakpoints...", "Resetting...", "Ready."}));
    EXPECT_EQ(Seconds(ui.SleepsAfter("Downloading code...")), (Tenths{10}));
    EXPECT_EQ(Seconds(ui.SleepsAfter("Setting breakpoints...")), (Tenths{10}));
    EXPECT_EQ(Seconds(ui.SleepsAfter("Resetting...")), (Tenths{30, 10}));

    // Once up, a run command brings nothing up again.
    rig.Mark();
    EXPECT_TRUE(rig.parts.debugger->ReadyEmulator());
    EXPECT_TRUE(rig.Log().empty());
    EXPECT_TRUE(rig.parts.ui.Statuses.empty());
}

TEST(BringUpSim, FiveXRandomFillSkipsTheMirroredHalves) {
    SimRig rig("5X", "58A"); // RamStart 0x07, RamEnd 0x7F
    rig.WriteProgram({0x0C01}, {{0x7FF, 0x0A00}}, 0x0FF9);
    rig.BringUp();
    rig.parts.ws->Config.Reset = 0;
    rig.parts.debugger->mRunResetClick();
    Lines fill;
    for (unsigned a = 0x07; a <= 0x7F; ++a) {
        if ((a >= 0x20 && a <= 0x2F) || (a >= 0x40 && a <= 0x4F) || (a >= 0x60 && a <= 0x6F))
            continue;
        fill.push_back("64 cmdWriteRegister 2 " + Hex4(a));
    }
    Lines written;
    bool inFill = false;
    for (const std::string& line : rig.Log("64 cmdWriteRegister")) {
        const std::string head = line.substr(0, 26);
        inFill = inFill || head == "64 cmdWriteRegister 2 0007";
        if (inFill)
            written.push_back(head);
    }
    EXPECT_EQ(written, fill);
    EXPECT_EQ(rig.Log().back(), "36 cmdSetPC 1 07FF");
    EXPECT_EQ(rig.parts.ui.LastStatus(), "Halted at 07FF.");
}

struct XxCase {
    const char* Name;
    std::uint16_t Config;
    std::uint8_t WatchdogOption;
    const char* WatchdogWrite;
};
// Shown in test listings in place of the bytes of the object.
void PrintTo(const XxCase& c, std::ostream* os) {
    *os << c.Name;
}

class BringUpXx : public ::testing::TestWithParam<XxCase> {};

TEST_P(BringUpXx, SendsSizeCodeWatchdogAnd63Words) {
    const XxCase& c = GetParam();
    SimRig rig("XX", "F84");
    app::Workspace& ws = *rig.parts.ws;
    ASSERT_EQ(ws.CoreFamily, app::CoreFamilyKind::MidRange14);
    std::vector<std::uint16_t> words(0x3F, 0x0000);
    words[0x3E] = 0x2800; // GOTO 0
    rig.WriteProgram(words, {}, c.Config);
    ws.Device.WatchdogOption = c.WatchdogOption;
    ASSERT_TRUE(rig.parts.debugger->ReadyEmulator()) << rig.parts.ui.LastStatus();
    const Lines log = rig.Log();
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 5),
              (Lines{"35 cmdSetOscillator 1 0001", "43 cmdWriteControl 1 00FF",
                     "34 cmdSetDevice 1 0002", c.WatchdogWrite, "7 cmdClearMemory 0"}));
    EXPECT_EQ(log[5].substr(0, 26), "80 cmdLoadProgram 0000 63 ");
    EXPECT_EQ(log[5].substr(log[5].size() - 5), " 2800");
    EXPECT_EQ(log[6], "5 cmdHalt 0");
    EXPECT_EQ(log.back(), "36 cmdSetPC 1 0000");
    EXPECT_EQ(ws.Target.ProgramCounter, 0);
    EXPECT_EQ(ws.Config.Wdt, c.WatchdogOption != 0 && (c.Config & 0x04) != 0);
    EXPECT_TRUE(rig.parts.ui.SleepsAfter("Setting breakpoints...").empty())
        << "no breakpoints, no wait";
}

INSTANTIATE_TEST_SUITE_P(
    Watchdog, BringUpXx,
    ::testing::Values(XxCase{"On", 0x3FF5, 1, "64 cmdWriteRegister 2 0181 0020"},
                      XxCase{"Off", 0x3FF1, 1, "64 cmdWriteRegister 2 0181 0000"},
                      XxCase{"NotOffered", 0x3FF5, 0, "64 cmdWriteRegister 2 0181 0000"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The read-back at the end of the bring-up loses the emulator (a short trace status): the
// bring-up must not then call it ready.
TEST(BringUpSim, AnEmulatorLostInTheReadBackIsNotReady) {
    SimRig rig("HALVARD", "F84", {"--short-reply", "27:5"});
    app::Workspace& ws = *rig.parts.ws;
    ASSERT_TRUE(ws.TraceAvailable);
    rig.parts.link->SetReceiveTimeout(std::chrono::milliseconds(300));
    rig.WriteProgram({0x3005, 0x2801});
    EXPECT_FALSE(rig.parts.debugger->ReadyEmulator());
    EXPECT_EQ(rig.parts.ui.CommErrors.size(), 1u);
    EXPECT_EQ(rig.parts.ui.LastStatus(), "Communication Error!");
    EXPECT_FALSE(ws.EmulatorFound);
    EXPECT_TRUE(ws.NeedsBringUp);
    for (const auto& status : rig.parts.ui.Statuses)
        EXPECT_NE(status.Text, "Ready.");
}

TEST(BringUpSim, HalvardFourteenBitSetsWatchdogByRegisterAndNeverSetsThePC) {
    SimRig rig("HALVARD", "F84");
    app::Workspace& ws = *rig.parts.ws;
    ASSERT_EQ(ws.CoreFamily, app::CoreFamilyKind::MidRange14);
    rig.WriteProgram({0x3005, 0x2801}, {}, 0x3FF5);
    ASSERT_TRUE(rig.parts.debugger->ReadyEmulator()) << rig.parts.ui.LastStatus();
    const Lines log = rig.Log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "39 cmdReadRegister 1 0101");
    EXPECT_EQ(log[1].substr(0, 27), "64 cmdWriteRegister 2 0101 ");
    EXPECT_EQ(log[2], "34 cmdSetDevice 1 0848"); // TypeHigh 8, TypeLow 0x48
    EXPECT_EQ(log[3], "7 cmdClearMemory 0");
    EXPECT_EQ(log[4], "80 cmdLoadProgram 0000 2 3005 2801");
    EXPECT_EQ(Slice(log, "2 cmdReset", 3),
              (Lines{"2 cmdReset 0", "26 cmdRestartTrace 0", "2 cmdReset 0"}));
    EXPECT_TRUE(rig.Log("36 cmdSetPC").empty());
    EXPECT_TRUE(rig.Log("35 cmdSetOscillator").empty());
    for (const std::string& line : rig.Log("64 cmdWriteRegister"))
        EXPECT_LT(std::stoul(line.substr(22, 4), nullptr, 16), 0x201u) << line;
    EXPECT_EQ(ws.Target.ProgramCounter, 0);
    EXPECT_TRUE(rig.parts.ui.SleepsAfter("Downloading code...").empty());
    EXPECT_EQ(Seconds(rig.parts.ui.SleepsAfter("Resetting...")), (Tenths{10}));
    // With trace hardware the refresh reads the cycle count.
    EXPECT_FALSE(rig.Log("27 cmdTraceStatus").empty());
}

// A program for a device the connected emulator cannot run is refused before anything is
// sent, with a message naming both; the project's device and emulator model stay.
struct MismatchCase {
    const char* Name;
    const char* Model;
    const char* EmulatedDevice; // what the simulator (or its PODs) is set up for
    const char* Device;
    const char* Message;
};
class BringUpMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(BringUpMismatch, IsRefusedBeforeTheDownload) {
    const MismatchCase& c = GetParam();
    SimRig rig(c.Model, c.EmulatedDevice);
    app::Workspace& ws = *rig.parts.ws;
    const std::uint8_t product = ws.Config.ProductId;
    ws.Config.DeviceName = c.Device;
    ASSERT_TRUE(app::LoadDeviceInfo(ws).Ok());
    rig.WriteProgram({0x0000});
    EXPECT_FALSE(rig.parts.debugger->ReadyEmulator());
    EXPECT_EQ(rig.parts.ui.LastStatus(), c.Message);
    EXPECT_EQ(rig.parts.ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_TRUE(rig.Log().empty());
    EXPECT_TRUE(ws.NeedsBringUp);
    EXPECT_EQ(ws.Config.DeviceName, c.Device);
    EXPECT_EQ(ws.Config.ProductId, product);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, BringUpMismatch,
    ::testing::Values(MismatchCase{"TwelveBitOnXx", "XX", "F84", "54",
                                   "The Tarnwick XX cannot emulate the PIC16C54!"},
                      MismatchCase{"FourteenBitOn5X", "5X", "54", "F84",
                                   "The Tarnwick 5X cannot emulate the PIC16CF84!"},
                      MismatchCase{"TwelveBitOnHalvardXxPods", "HALVARD", "F84", "54",
                                   "The Tarnwick Halvard's PODs cannot emulate the PIC16C54!"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The debug engine on a simulated port (the simulator started by the port itself, for the
// workspace's model and device), the emulator found, and a two-word 14-bit program with a
// breakpoint on its second word waiting for bring-up.
struct SimulatedPortRig {
    explicit SimulatedPortRig(const std::string& device) : parts(true) {
        ::setenv("TARNWICK_SIM", SimProcess::BinaryPath().c_str(), 1);
        app::Workspace& ws = *parts.ws;
        ws.ProgramDir = ORB_TEST_DATA_DIR;
        ws.Config.DeviceName = device;
        ws.Config.ProductId = app::ProductXX;
        ws.Config.Reset = 1;
        if (!device.empty()) {
            EXPECT_TRUE(app::LoadDeviceInfo(ws).Ok());
        }
        auto simulated = std::make_unique<emulator::SimulatedEmulatorPort>(
            ws, realTime, link::MakePosixSerialPort());
        port = simulated.get();
        parts.Connect(std::move(simulated), "sim");
        parts.emulator->SetPersistProductId(false);
        EXPECT_TRUE(parts.emulator->LookForEmulator()) << parts.ui.LastStatus();

        ws.OtherFileKind = app::OtherFile::Hex;
        ws.Config.SourceType = 4;
        ws.SourceFileName = parts.temp.File("prog.asm");
        std::string hex = HexFileOfWords({0x3000, 0x2801});
        hex.insert(hex.size() - std::string(":00000001FF\n").size(),
                   HexRecord(0x2007 * 2, {0xF1, 0x3F}));
        parts.temp.Write("prog.HEX", hex);
        parts.MapLines(0, 1, 1);
        ws.EditorLineCount = 2;
        ws.LineBreakpoints[2] = 1;
        ws.NeedsBuild = false;
        ws.NeedsBringUp = true;
    }

    link::SteadyClock realTime; // the simulator's start is waited for in real time
    DebuggerParts parts;
    emulator::SimulatedEmulatorPort* port = nullptr;
};

// On a simulated port's line the search and the whole bring-up (download, breakpoints,
// reset) make none of the fixed waits the hardware needs; a real line keeps every one of
// them (the tests above).
TEST(BringUpSim, ASimulatedPortMakesNoneOfTheHardwaresWaits) {
    SimulatedPortRig rig("F84");
    ASSERT_TRUE(rig.parts.debugger->ReadyEmulator()) << rig.parts.ui.LastStatus();
    EXPECT_EQ(rig.parts.ws->ProgramImage[1].Breakpoint, 1);
    for (const link::Duration d : rig.parts.clock.Sleeps)
        EXPECT_LT(d, 50ms);
}

// A project whose device is chosen after the simulated emulator started (a new source, the
// device picked in Project Information) runs on a simulator that emulates that device: its
// peripherals are the device's own.
TEST(BringUpSim, ASimulatedEmulatorFollowsTheDeviceChosenAfterItStarted) {
    SimulatedPortRig rig("");
    const std::vector<std::string>& started = rig.port->Simulator().Arguments();
    ASSERT_EQ(std::count(started.begin(), started.end(), "--device"), 0);
    app::Workspace& ws = *rig.parts.ws;
    ws.Config.DeviceName = "74";
    ASSERT_TRUE(app::LoadDeviceInfo(ws).Ok());

    ASSERT_TRUE(rig.parts.debugger->ReadyEmulator()) << rig.parts.ui.LastStatus();
    const std::vector<std::string> want{"--device", "74"};
    EXPECT_EQ(rig.port->Simulator().Arguments(), want);
    EXPECT_TRUE(ws.EmulatorFound);
    EXPECT_EQ(ws.ProgramImage[1].Breakpoint, 1);
    EXPECT_FALSE(rig.port->PeerOutdated());
    EXPECT_EQ(rig.parts.ui.LastStatus(), "Ready.");
}

TEST(BringUpSim, FailureKeepsBringUpPendingWithItsMessage) {
    SimRig rig("XX", "F84");
    // No program file at all.
    EXPECT_FALSE(rig.parts.debugger->ReadyEmulator());
    EXPECT_EQ(rig.parts.ui.LastStatus(),
              "Error loading HEX file! " + rig.parts.temp.File("prog.HEX") + ": file not found!");
    EXPECT_EQ(rig.parts.ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_TRUE(rig.parts.ws->NeedsBringUp);
    EXPECT_TRUE(rig.Log().empty());
}

TEST(BringUpSim, ClearMemoryFailureIsReported) {
    SimRig rig("XX", "F84", {"--no-reply", "7"});
    rig.parts.link->SetReceiveTimeout(300ms);
    rig.WriteProgram({0x0000});
    EXPECT_FALSE(rig.parts.debugger->ReadyEmulator());
    EXPECT_EQ(rig.parts.ui.LastStatus(), "CM Error!");
    EXPECT_EQ(rig.parts.ui.CommErrors.size(), 1u) << "the link reported the transaction once";
    EXPECT_TRUE(rig.parts.ws->NeedsBringUp);
}

TEST(ResetSim, RegisterListOnlyOrWithRandomFill) {
    SimRig rig("XX", "F84"); // RamStart 0x0C, RamEnd 0x4F, no bank 1
    rig.WriteProgram({0x0000, 0x2801});
    rig.BringUp();
    rig.parts.debugger->mRunResetClick();
    const std::size_t listOnly = rig.Log("64 cmdWriteRegister").size();
    EXPECT_EQ(rig.Log().front(), "5 cmdHalt 0");
    EXPECT_EQ(rig.Log().back(), "36 cmdSetPC 1 0000");
    EXPECT_EQ(rig.parts.ui.LastStatus(), "Halted at 0000.");

    rig.Mark();
    rig.parts.ws->Config.Reset = 0;
    rig.parts.debugger->mRunResetClick();
    const Lines writes = rig.Log("64 cmdWriteRegister");
    ASSERT_EQ(writes.size(), listOnly + (0x4F - 0x0C + 1));
    EXPECT_EQ(writes[listOnly].substr(0, 26), "64 cmdWriteRegister 2 000C");
    EXPECT_EQ(writes.back().substr(0, 26), "64 cmdWriteRegister 2 004F");
}

} // namespace
} // namespace orb::testing
