// A 16F84 program assembled by gpasm, opened without its source (COD and HEX), brought up
// on the simulated XX, run to a breakpoint; the registers and W it computed are read back.
#include <thread>

#include <gtest/gtest.h>

#include "orb/core/app/device_table.h"
#include "orb/core/debug/open_program.h"
#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/simulated_port.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/link/serial_port.h"
#include "orb/core/loaders/debug_info.h"
#include "tests/debug/debugger_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/sim_process.h"

namespace orb::testing {
namespace {

// Sums 5 + 4 + 3 + 2 + 1 into TOTAL, leaves it in W and stops at DONE (line 16).
constexpr const char* SumProgram = R"(        list    p=16f84
        __config 0x3FF1
count   equ     0x0C
total   equ     0x0D
        org     0
start   movlw   5
        movwf   count
        clrf    total
loop    movf    count, 0
        addwf   total, 1
        decfsz  count, 1
        goto    loop
        movf    total, 0
        movwf   0x20
        incf    0x20, 1
done    nop
        goto    done
        end
)";
constexpr int DoneLine = 16;

TEST(ProgramEndToEnd, SumRunsToItsBreakpointAndReadsBack) {
    DebuggerParts parts(true);
    parts.temp.Write("sum.asm", SumProgram);
    ASSERT_EQ(RunTool({GPASM_PATH, "-p", "p16f84", "sum.asm"}, parts.temp.File("gpasm.txt"),
                      "/dev/null", parts.temp.Path().string()),
              0);

    SimProcess sim({"--model", "XX", "--device", "F84"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    app::Workspace& ws = *parts.ws;
    ws.ProgramDir = ORB_TEST_DATA_DIR;
    ws.Config.ProductId = app::ProductXX;
    ws.Config.DeviceName = "F84";
    parts.Connect(link::MakePosixSerialPort(), sim.TtyPath());
    parts.emulator->SetPersistProductId(false);
    ASSERT_TRUE(parts.emulator->IdentifyEmulator());

    ASSERT_TRUE(
        debug::OpenProgramFile(*parts.ws, parts.ui, *parts.debugger, parts.temp.File("sum.cod")))
        << parts.ui.LastStatus();
    EXPECT_EQ(parts.ui.LastStatus(), "Ready.");
    EXPECT_TRUE(parts.ui.IsShowing(View::Code));
    EXPECT_EQ(ws.DebugFocus, app::DebugFocusView::CodeWindow);
    EXPECT_EQ(ws.Target.ProgramCounter, 0);

    const std::int32_t done = loaders::AddressOfLine(ws, DoneLine);
    ASSERT_EQ(done, 10);
    ws.SelectedCodeAddress = done;
    parts.debugger->ToggleBreakpoint(debug::ToggleSender::CodeWindow);
    EXPECT_EQ(ws.LineBreakpoints[DoneLine], 1);

    parts.ui.Show(View::FileRegisters);
    parts.debugger->mRunGoClick();
    EXPECT_EQ(parts.ui.LastStatus(), "User breakpoint at 000A.");
    EXPECT_EQ(ws.Target.ExecLine, DoneLine);
    EXPECT_EQ(ws.Target.FileRegisters[0x0C], 0);  // count
    EXPECT_EQ(ws.Target.FileRegisters[0x0D], 15); // total
    EXPECT_EQ(ws.Target.FileRegisters[0x20], 16);
    EXPECT_EQ(ws.Target.FileRegisters[app::WRegisterIndex], 15);

    // Step on over the breakpoint: the GOTO brings it back to DONE.
    parts.debugger->mRunSingleStepClick();
    EXPECT_EQ(ws.Target.ProgramCounter, 11);
    parts.debugger->mRunSingleStepClick();
    EXPECT_EQ(ws.Target.ProgramCounter, 10);
    EXPECT_EQ(parts.ui.LastStatus(), "Halted at 000A.");
}

// Writes 5A through bank 1 and reads it back in bank 0: on a 16F84 bank 1 mirrors the
// general purpose registers, so W ends as 5A only on a simulator that emulates that part.
constexpr const char* MirrorProgram = R"(        list    p=16f84
        __config 0x3FF1
        org     0
        bsf     3, 5
        movlw   0x5A
        movwf   0x8C
        bcf     3, 5
        movf    0x0C, 0
done    nop
        goto    done
        end
)";

// Polls (the wait for the simulator's link) take real time; the bring-up's fixed delays
// cost nothing.
class WaitingClock : public FakeClock {
public:
    WaitingClock() : FakeClock(true) {}
    void SleepFor(link::Duration d) override {
        if (d <= std::chrono::milliseconds(10))
            std::this_thread::sleep_for(d);
        FakeClock::SleepFor(d);
    }
};

TEST(ProgramEndToEnd, TheSimulatorStartedByOrbEmulatesOrbsDevice) {
    DebuggerParts parts(true);
    parts.temp.Write("mirror.asm", MirrorProgram);
    ASSERT_EQ(RunTool({GPASM_PATH, "-p", "p16f84", "mirror.asm"}, parts.temp.File("gpasm.txt"),
                      "/dev/null", parts.temp.Path().string()),
              0);
    ::setenv("TARNWICK_SIM", SimProcess::BinaryPath().c_str(), 1);
    app::Workspace& ws = *parts.ws;
    ws.ProgramDir = ORB_TEST_DATA_DIR;
    ws.Config.DeviceName = "F84";
    WaitingClock clock;
    parts.link = std::make_unique<link::Link>(
        ws, clock, parts.store,
        std::make_unique<emulator::SimulatedEmulatorPort>(ws, clock, link::MakePosixSerialPort()));
    parts.emulator = std::make_unique<emulator::Emulator>(*parts.link, ws, parts.ui, parts.store);
    parts.debugger = std::make_unique<debug::Debugger>(ws, parts.ui, parts.store, clock,
                                                       *parts.link, *parts.emulator);
    const app::Result started = parts.emulator->RunOnSimulator("XX", {});
    ASSERT_TRUE(started) << started.Message;
    ASSERT_TRUE(ws.EmulatorFound) << parts.ui.LastStatus();

    ASSERT_TRUE(
        debug::OpenProgramFile(*parts.ws, parts.ui, *parts.debugger, parts.temp.File("mirror.cod")))
        << parts.ui.LastStatus();
    ws.SelectedCodeAddress = 5; // done
    parts.debugger->ToggleBreakpoint(debug::ToggleSender::CodeWindow);
    parts.ui.Show(View::FileRegisters);
    parts.debugger->mRunGoClick();
    EXPECT_EQ(parts.ui.LastStatus(), "User breakpoint at 0005.");
    EXPECT_EQ(ws.Target.FileRegisters[app::WRegisterIndex], 0x5A);
}

struct DeviceArgsCase {
    const char* Name;
    const char* Model;
    const char* Device;
    std::vector<std::string> Extra;
    std::vector<std::string> Expected;
};

class SimulatorDeviceArgsTest : public ::testing::TestWithParam<DeviceArgsCase> {};

// A device of the other core would stop the simulator from starting, and the user's own
// simulator arguments win.
TEST_P(SimulatorDeviceArgsTest, PassDeviceTheModelEmulates) {
    app::Workspace ws;
    ws.ProgramDir = ORB_TEST_DATA_DIR;
    ws.Config.DeviceName = GetParam().Device;
    EXPECT_EQ(emulator::SimulatorDeviceArgs(ws, GetParam().Model, {}, GetParam().Extra),
              GetParam().Expected);
}

const DeviceArgsCase DeviceArgsCases[] = {
    {"XxF84", "XX", "f84", {}, {"--device", "F84"}},
    {"XxTwelveBitPart", "XX", "54", {}, {}},
    {"FiveXTwelveBitPart", "5X", "57", {}, {"--device", "57"}},
    {"FiveXFourteenBitPart", "5X", "84", {}, {}},
    {"HalvardEitherCore", "HALVARD", "54", {}, {"--device", "54"}},
    {"HalvardWithFamilyPod", "HALVARD", "54", {"--family-pod", "2"}, {}},
    {"UserDeviceWins", "XX", "84", {"--device", "71"}, {}},
    {"NotInTheTable", "XX", "F999", {}, {}},
    {"NoDevice", "XX", "", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Launcher, SimulatorDeviceArgsTest, ::testing::ValuesIn(DeviceArgsCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace orb::testing
