// Pure rules of bring-up, stepping, the clock programming and the trace ring.
#include <gtest/gtest.h>

#include <memory>

#include "orb/core/debug/bring_up_plan.h"
#include "orb/core/debug/program_clock.h"
#include "orb/core/debug/stepping.h"
#include "orb/core/debug/trace_ring.h"

namespace orb::debug {
namespace {

using app::ProgramWord;
using enum app::CoreFamilyKind;

std::unique_ptr<Image> EmptyImage() {
    return std::make_unique<Image>();
}

std::vector<std::uint16_t> Range(unsigned from, unsigned to) {
    std::vector<std::uint16_t> r;
    for (unsigned a = from; a <= to; ++a)
        r.push_back(static_cast<std::uint16_t>(a));
    return r;
}

TEST(DownloadPlan, TwelveBitResetVectorGoesAloneAndTrailingGapIsNotSent) {
    auto image = EmptyImage();
    for (int a = 0; a <= 0x23; ++a)
        (*image)[a].Instruction = 0x0C01;
    (*image)[0x1FF].Instruction = 0x0A00;
    DownloadPlan plan = PlanDownload(*image, 0x1FF, Baseline12);
    EXPECT_TRUE(plan.SendResetVectorAlone);
    EXPECT_EQ(plan.Count, 36);
}

TEST(DownloadPlan, FourteenBitCountsUpToTheLastWord) {
    auto image = EmptyImage();
    (*image)[0].Instruction = 0x2805;
    (*image)[0x3E].Instruction = 0x0008;
    DownloadPlan plan = PlanDownload(*image, 0x3FF, MidRange14);
    EXPECT_FALSE(plan.SendResetVectorAlone);
    EXPECT_EQ(plan.Count, 63);
    EXPECT_EQ(PlanDownload(*EmptyImage(), 0x3FF, MidRange14).Count, 0);
}

TEST(DeviceCodes, FiveXXxAndHalvard) {
    EXPECT_EQ(FiveXDeviceCode("54"), 0);
    EXPECT_EQ(FiveXDeviceCode("57"), 3);
    EXPECT_EQ(FiveXDeviceCode("58A"), 4);
    EXPECT_FALSE(FiveXDeviceCode("52"));
    EXPECT_FALSE(FiveXDeviceCode("505"));
    EXPECT_FALSE(FiveXDeviceCode("CF84"));
    EXPECT_FALSE(FiveXDeviceCode(""));

    EXPECT_EQ(XxDeviceCode(0x1FF), 1);
    EXPECT_EQ(XxDeviceCode(0x3FF), 2);
    EXPECT_EQ(XxDeviceCode(0x7FF), 3);
    EXPECT_EQ(XxDeviceCode(0xFFF), 4);
    EXPECT_EQ(XxDeviceCode(0x2FF), 2); // between sizes: the smallest that holds it
    EXPECT_FALSE(XxDeviceCode(0x1FFF));

    app::DeviceInfo d;
    d.TypeHigh = 0x12;
    d.TypeLow = 0x34;
    EXPECT_EQ(HalvardDeviceCode(d, Baseline12, true), 0x1234);
    EXPECT_EQ(HalvardDeviceCode(d, Baseline12, false), 0x1235);
    d.TypeLow = 0x35;
    EXPECT_EQ(HalvardDeviceCode(d, Baseline12, true), 0x1234);
    EXPECT_EQ(HalvardDeviceCode(d, MidRange14, true), 0x1235); // 14-bit: watchdog goes by register
}

TEST(RandomFill, TwelveBitSkipsMirroredHalves) {
    app::DeviceInfo d;
    d.RamStart = 0x07;
    d.RamEnd = 0x7F;
    std::vector<std::uint16_t> want = Range(0x07, 0x1F);
    for (unsigned base : {0x30u, 0x50u, 0x70u}) {
        auto r = Range(base, base + 0xF);
        want.insert(want.end(), r.begin(), r.end());
    }
    EXPECT_EQ(RandomFillAddresses(d, Baseline12), want);
    d.RamEnd = 0x1F;
    EXPECT_EQ(RandomFillAddresses(d, Baseline12), Range(0x07, 0x1F));
}

TEST(RandomFill, FourteenBitAddsBankOneOnlyWhenPresent) {
    app::DeviceInfo d;
    d.RamStart = 0x0C;
    d.RamEnd = 0x2F;
    EXPECT_EQ(RandomFillAddresses(d, MidRange14), Range(0x0C, 0x2F)); // Ram1Start 0: no bank 1
    d.Ram1Start = 0xA0;
    d.Ram1End = 0xA3;
    auto want = Range(0x0C, 0x2F);
    want.insert(want.end(), {0xA0, 0xA1, 0xA2, 0xA3});
    EXPECT_EQ(RandomFillAddresses(d, MidRange14), want);
}

TEST(ResettableRegister, LimitsPerCore) {
    EXPECT_TRUE(ResettableRegister(0x87, Baseline12));
    EXPECT_FALSE(ResettableRegister(0x88, Baseline12));
    EXPECT_TRUE(ResettableRegister(0x200, MidRange14));
    EXPECT_FALSE(ResettableRegister(0x201, MidRange14));
}

TEST(ProgramClock, BitStuffingExamples) {
    StuffedBits small = StuffClockBits(0x00001F);
    EXPECT_EQ(small.Bits, 0x37u);
    EXPECT_EQ(small.Count, 23);
    StuffedBits full = StuffClockBits(0x3FFFFF);
    EXPECT_EQ(full.Bits, 0x17777777u);
    EXPECT_EQ(full.Count, 29);
    StuffedBits zero = StuffClockBits(0xC00000); // bits above 21 are not used
    EXPECT_EQ(zero.Bits, 0u);
    EXPECT_EQ(zero.Count, 22);
    StuffedBits broken = StuffClockBits(0b1101101); // a 0 restarts the run count
    EXPECT_EQ(broken.Bits, 0b1101101u);
    EXPECT_EQ(broken.Count, 22);
}

TEST(ProgramClock, ShiftSequences) {
    const std::vector<ClockShift> pre{{0x05, 8}, {0x1E, 6}};
    const std::vector<ClockShift> post{{0x04, 8}, {0x1E, 6}, {0x00, 8}, {0x1E, 6}};
    auto with = [&](std::vector<ClockShift> data) {
        std::vector<ClockShift> all = pre;
        all.insert(all.end(), data.begin(), data.end());
        all.insert(all.end(), post.begin(), post.end());
        return all;
    };
    EXPECT_EQ(ClockShifts(0x00001F), with({{0x37, 8}, {0x00, 8}, {0x00, 7}}));
    EXPECT_EQ(ClockShifts(0x3FFFFF), with({{0x77, 8}, {0x77, 8}, {0x77, 8}, {0x17, 5}}));
    EXPECT_EQ(OscillatorValue({0x12, 0x34, 0x56}), 0x123456u);
}

struct SteppingFixture : ::testing::Test {
    std::unique_ptr<Image> image = EmptyImage();
    void Line(int line, int from, int to, std::uint16_t word = 0x0000) {
        for (int a = from; a <= to; ++a) {
            (*image)[a].SourceLine = line;
            (*image)[a].Instruction = word;
        }
    }
};

TEST_F(SteppingFixture, StepCountFollowsTheLineBlock) {
    Line(5, 0x10, 0x13);
    Line(6, 0x14, 0x14);
    Line(7, 0x20, 0x20 + 149);
    EXPECT_EQ(StepCount(*image, 0x10, 5, app::DebugFocusView::Editor, 0x3FF), 4);
    EXPECT_EQ(StepCount(*image, 0x12, 5, app::DebugFocusView::Editor, 0x3FF), 2);
    EXPECT_EQ(StepCount(*image, 0x10, 5, app::DebugFocusView::CodeWindow, 0x3FF),
              1);                                                                  // address level
    EXPECT_EQ(StepCount(*image, 0x10, -1, app::DebugFocusView::Editor, 0x3FF), 1); // no line
    EXPECT_EQ(StepCount(*image, 0x20, 7, app::DebugFocusView::Editor, 0x3FF),
              1); // 150 words: too long
    EXPECT_EQ(StepCount(*image, 0x10, 5, app::DebugFocusView::Editor, 0x11),
              2); // not past ProgramTop
    Line(8, 0x30, 0x30 + 99);
    EXPECT_EQ(StepCount(*image, 0x30, 8, app::DebugFocusView::Editor, 0x3FF), 100);
}

TEST_F(SteppingFixture, StepOverNeedsRunForCallsAndInnerGotos14) {
    Line(3, 0x05, 0x05, 0x2010); // CALL 0x10
    Line(4, 0x06, 0x07, 0x0000);
    (*image)[0x07].Instruction = 0x2806; // GOTO 0x06: back into the block
    Line(5, 0x08, 0x08, 0x2820);         // GOTO elsewhere
    EXPECT_TRUE(StepOverNeedsRun(*image, 0x05, 3, 0x3FF, MidRange14));
    EXPECT_TRUE(StepOverNeedsRun(*image, 0x06, 4, 0x3FF, MidRange14));
    EXPECT_FALSE(StepOverNeedsRun(*image, 0x08, 5, 0x3FF, MidRange14));
    EXPECT_FALSE(StepOverNeedsRun(*image, 0x05, -1, 0x3FF, MidRange14));
}

TEST_F(SteppingFixture, StepOverNeedsRunForCallsAndInnerGotos12) {
    Line(3, 0x05, 0x05, 0x0910); // CALL 0x10
    Line(4, 0x06, 0x07, 0x0C00);
    (*image)[0x07].Instruction = 0x0A06; // GOTO 0x06
    Line(5, 0x08, 0x08, 0x0A20);
    EXPECT_TRUE(StepOverNeedsRun(*image, 0x05, 3, 0x1FF, Baseline12));
    EXPECT_TRUE(StepOverNeedsRun(*image, 0x06, 4, 0x1FF, Baseline12));
    EXPECT_FALSE(StepOverNeedsRun(*image, 0x08, 5, 0x1FF, Baseline12));
    EXPECT_FALSE(StepOverNeedsRun(*image, 0x05, 3, 0x1FF, MidRange14)); // 0x0910 is no 14-bit CALL
}

TEST_F(SteppingFixture, StepOverTargets) {
    Line(3, 0x05, 0x07);
    EXPECT_EQ(StepOverTarget(*image, 0x05, 3, app::DebugFocusView::Editor, 0x3FF), 0x08);
    EXPECT_EQ(StepOverTarget(*image, 0x05, 3, app::DebugFocusView::CodeWindow, 0x3FF), 0x06);
    Line(9, 0x3FE, 0x3FF);
    EXPECT_EQ(StepOverTarget(*image, 0x3FE, 9, app::DebugFocusView::Editor, 0x3FF),
              0); // wraps past the top
    EXPECT_EQ(StepOverTarget(*image, 0x3FF, 9, app::DebugFocusView::CodeWindow, 0x3FF), 0);
}

TEST(BreakpointAt, OutsideTheImageCountsAsClear) {
    auto image = EmptyImage();
    (*image)[0].Breakpoint = 1;
    EXPECT_TRUE(BreakpointAt(*image, 0));
    EXPECT_FALSE(BreakpointAt(*image, -1));
    EXPECT_FALSE(BreakpointAt(*image, 0x2002));
}

TEST(TraceRing, AppendsAndWraps) {
    auto trace = std::make_unique<app::TraceBuffer>();
    for (std::uint32_t i = 0; i < app::TraceCapacity; ++i)
        AppendTraceRecord(*trace, {static_cast<std::uint16_t>(i & 0x3FFF), 0});
    EXPECT_EQ(trace->TraceCount, 16384u);
    EXPECT_EQ(trace->TraceHead, 0);
    for (std::uint16_t i = 0; i < 10; ++i)
        AppendTraceRecord(*trace, {static_cast<std::uint16_t>(0x8000 | i), 7});
    EXPECT_EQ(trace->TraceCount, 16384u);
    EXPECT_EQ(trace->TraceHead, 10);
    EXPECT_EQ(TraceAt(*trace, 0).AddressWord, 10); // oldest left
    EXPECT_EQ(TraceAt(*trace, 16383).AddressWord, 0x8009);
}

TEST(TraceRing, ProgressInTenPercentSteps) {
    TraceProgress progress(16382);
    std::vector<int> shown;
    for (std::uint32_t i = 0; i <= 16382; ++i)
        if (auto p = progress.Before(i))
            shown.push_back(*p);
    EXPECT_EQ(shown, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    TraceProgress none(0);
    EXPECT_FALSE(none.Before(0));
    EXPECT_EQ(TraceProgressText(30), "Transfering Trace info...30% complete");
}

TEST(CycleTexts, TimeUnits) {
    EXPECT_EQ(CyclesText(20, 4'000'000), "20 : 20.00us");
    EXPECT_EQ(CyclesText(0, 4'000'000), "0 : 0.00us");
    EXPECT_EQ(CyclesText(1500, 4'000'000), "1500 : 1.50ms");
    EXPECT_EQ(CyclesText(3'000'000, 4'000'000), "3000000 : 3.00s");
    EXPECT_EQ(CyclesText(20, 32768), "20 : 2.44ms");
    EXPECT_EQ(CyclesText(20, 0), "20 : ?");
}

TEST(CycleTexts, TotalStopsBelowLimit) {
    std::int32_t total = 100;
    EXPECT_EQ(AddToCycleTotal(total, 20), "120");
    total = 2'099'999'990;
    EXPECT_EQ(AddToCycleTotal(total, 10), "?");
    EXPECT_EQ(total, 2'099'999'990);
    EXPECT_EQ(AddToCycleTotal(total, 9), "2099999999");
}

} // namespace
} // namespace orb::debug
