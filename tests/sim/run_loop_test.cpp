// The run loop's own ways against one instruction at a time: fused skips, the handlers for
// plain RAM, STATUS, FSR and INDF operands, the straight runs without an event check and the
// traps where events fall due must leave every register, every trace record and every cycle
// as a core stopping after each instruction does. Also the probe levels kept beside the
// trace and the breakpoints next to a fused pair.
#include <gtest/gtest.h>

#include <random>

#include "sim/core.h"
#include "sim/device_catalog.h"

namespace sim {
namespace {

// Every register, W, OPTION, the stack and the time of two cores.
void ExpectSameState(const Core& fast, const Core& stepped, const std::string& where) {
    ASSERT_EQ(fast.Now(), stepped.Now()) << where;
    ASSERT_EQ(fast.Cycles(), stepped.Cycles()) << where;
    ASSERT_EQ(fast.Pc(), stepped.Pc()) << where;
    ASSERT_EQ(fast.Sleeping(), stepped.Sleeping()) << where;
    ASSERT_EQ(fast.W(), stepped.W()) << where;
    ASSERT_EQ(fast.Option(), stepped.Option()) << where;
    for (std::uint16_t a = 0; a < DataAddressCount; ++a) {
        ASSERT_EQ(fast.PeekFile(a), stepped.PeekFile(a))
            << where << ", register 0x" << std::hex << a;
    }
    for (std::size_t level = 0; level < 8; ++level) {
        ASSERT_EQ(fast.StackEntry(level), stepped.StackEntry(level)) << where;
    }
}

// The trace records of the cycles from first to the present.
void ExpectSameTrace(const Core& fast, const Core& stepped, std::uint64_t first,
                     const std::string& where) {
    const std::uint64_t last = fast.Cycles();
    for (std::uint64_t c = std::max(first, last > TraceCapacity ? last - TraceCapacity : 0);
         c < last; ++c) {
        const TraceEntry a = fast.TraceAt(c);
        const TraceEntry b = stepped.TraceAt(c);
        ASSERT_EQ(a.AddressWord, b.AddressWord) << where << ", cycle " << c;
        ASSERT_EQ(a.Probes, b.Probes) << where << ", cycle " << c;
    }
}

// Random words and registers on the devices of both cores, with the watchdog, the EEPROM
// and pin changes: one core runs in slices of random length, the other stops after every
// instruction (a breakpoint on each address) and is brought to the same time.
TEST(RunLoop, RunsRandomProgramsAsOneInstructionAtATime) {
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    std::mt19937 random(4321);
    for (const char* name : {"54", "57", "505", "84", "74", "923"}) {
        const std::optional<DeviceModel> model = catalog.Load(name);
        ASSERT_TRUE(model) << name;
        CoreTiming timing;
        timing.WatchdogSeconds = 0.002;
        timing.EepromWriteSeconds = 0.0001;
        Core fast(*model, timing);
        Core stepped(*model, timing);
        for (std::uint16_t a = 0; a < ProgramCapacity; ++a) {
            stepped.SetBreakpoint(a, true);
        }
        const bool core12 = model->Core == CoreFamilyKind::Baseline12;
        for (int round = 0; round < 30; ++round) {
            // Two rounds in three: every other word a bit test, the pairs the loop fuses,
            // the words between them random or GOTOs.
            const int pattern = round % 3;
            for (std::uint16_t a = 0; a <= model->ProgramTop; ++a) {
                std::uint16_t word = static_cast<std::uint16_t>(random());
                if (pattern != 0 && a % 2 == 0) {
                    word = static_cast<std::uint16_t>(core12 ? 0x600 | (word & 0x3FF)
                                                             : 0x1800 | (word & 0x07FF));
                } else if (pattern == 2) {
                    word = static_cast<std::uint16_t>(core12 ? 0xA00 | (word & 0x1FF)
                                                             : 0x2800 | (word & 0x07FF));
                }
                fast.WriteProgram(a, word);
                stepped.WriteProgram(a, word);
            }
            for (std::uint16_t a = 0; a < DataAddressCount; ++a) {
                const auto value = static_cast<std::uint8_t>(random());
                fast.PokeFile(a, value);
                stepped.PokeFile(a, value);
            }
            const bool watchdog = (random() & 3) == 0;
            fast.SetWatchdogEnabled(watchdog);
            stepped.SetWatchdogEnabled(watchdog);
            const std::string where = std::string(name) + ", round " + std::to_string(round);
            for (int slice = 0; slice < 60; ++slice) {
                const int pin = static_cast<int>(random() % 8);
                const bool high = random() & 1;
                fast.SetPin(1, pin, high);
                stepped.SetPin(1, pin, high);
                const std::uint64_t from = fast.Cycles();
                fast.Run(1 + random() % 1500);
                while (stepped.Now() < fast.Now()) {
                    stepped.Run(fast.Now() - stepped.Now());
                }
                ExpectSameState(fast, stepped, where);
                ExpectSameTrace(fast, stepped, from, where);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

// The probe levels a record shows are those set before its cycle ran, however often they
// change and across the end of the trace memory.
TEST(Trace, ProbeLevelsFollowTheCyclesTheyWereSetAt) {
    Core core(GenericCore14(0x3FF));
    core.WriteProgram(0, 0x2800); // goto 0
    core.Run(1000);
    core.SetProbes(0x05);
    core.Run(1000);
    core.SetProbes(0x07);
    core.Run(100);
    EXPECT_EQ(core.TraceAt(999).Probes, 0x00);
    EXPECT_EQ(core.TraceAt(1000).Probes, 0x05);
    EXPECT_EQ(core.TraceAt(1999).Probes, 0x05);
    EXPECT_EQ(core.TraceAt(2000).Probes, 0x07);

    // A change every other cycle for longer than the trace memory: the newest records keep
    // theirs; the oldest record (read at the present cycle's slot once wrapped) too.
    for (int i = 0; i < 3 * static_cast<int>(TraceCapacity); ++i) {
        core.SetProbes(static_cast<std::uint8_t>(i & 0xFF));
        core.Run(2);
    }
    const std::uint64_t now = core.Cycles();
    for (std::uint64_t back = 1; back <= 64; ++back) {
        const std::uint64_t cycle = now - back;
        const auto set = static_cast<std::uint8_t>((3 * TraceCapacity - 1 - (back - 1) / 2) & 0xFF);
        EXPECT_EQ(core.TraceAt(cycle).Probes, set) << "cycle " << cycle;
    }
    EXPECT_EQ(core.TraceAt(now).Probes, core.TraceAt(now - TraceCapacity).Probes);

    core.RestartTrace();
    core.SetProbes(0x33);
    core.Run(10);
    EXPECT_EQ(core.TraceAt(0).Probes, 0x33);
    EXPECT_EQ(core.TraceAt(9).Probes, 0x33);
}

struct PairBreak {
    const char* Name;
    std::uint16_t Test;   // the skip at 0x10 (0x20 holds 1, 0x21 the count)
    std::uint16_t Second; // the word after it at 0x11
    std::uint16_t Mark;   // breakpoint address
    bool Stops;           // else the mark is never run
    std::uint16_t PcAfter;
    std::uint64_t CyclesAfter;
};

// A breakpoint on either instruction of a pair the loop fuses stops where it would on its
// own: after the marked instruction, and not at all when a skip passes over the mark.
const PairBreak PairBreaks[] = {
    // btfss 0x20,0 skips (bit set); btfsc 0x20,0 does not.
    {"OnSkipThatSkips", 0x1C20, 0x0AA1, 0x10, true, 0x12, 18},
    {"OnSkippedIncf", 0x1C20, 0x0AA1, 0x11, false, 0, 0},
    {"OnSkipThatFallsThrough", 0x1820, 0x0AA1, 0x10, true, 0x11, 17},
    {"OnIncfAfterIt", 0x1820, 0x0AA1, 0x11, true, 0x12, 18},
    {"OnSkippedGoto", 0x1C20, 0x2810, 0x11, false, 0, 0},
    {"OnGotoTaken", 0x1820, 0x2830, 0x11, true, 0x30, 19},
};

class PairBreakTest : public ::testing::TestWithParam<PairBreak> {};

TEST_P(PairBreakTest, StopsAfterTheMarkedInstruction) {
    const PairBreak& c = GetParam();
    Core core(GenericCore14(0x3FF));
    for (std::uint16_t a = 0; a < 0x40; ++a) {
        core.WriteProgram(a, 0x0000);
    }
    core.WriteProgram(0x10, c.Test);
    core.WriteProgram(0x11, c.Second);
    core.WriteProgram(0x12, 0x0000);
    core.WriteProgram(0x13, 0x2810); // goto 0x10: the pair runs again
    core.PokeFile(0x20, 0x01);
    core.SetBreakpoint(c.Mark, true);
    if (!c.Stops) {
        EXPECT_EQ(core.Run(1000), StopReason::Budget);
        EXPECT_EQ(core.PeekFile(0x21), 0x00);
        return;
    }
    EXPECT_EQ(core.Run(1000), StopReason::Breakpoint);
    EXPECT_EQ(core.Pc(), c.PcAfter);
    EXPECT_EQ(core.Cycles(), c.CyclesAfter);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PairBreakTest, ::testing::ValuesIn(PairBreaks),
                         [](const ::testing::TestParamInfo<PairBreak>& info) {
                             return info.param.Name;
                         });

} // namespace
} // namespace sim
