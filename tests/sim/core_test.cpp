// The instruction tables of both cores (result, flags, skips, cycles) and the core's
// peripherals: TMR0 and prescaler, watchdog and SLEEP, interrupts, data EEPROM, ports,
// banking and the trace memory.
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "sim/core.h"
#include "sim/device_catalog.h"

namespace sim {
namespace {

constexpr std::uint8_t C = 0x01;
constexpr std::uint8_t DC = 0x02;
constexpr std::uint8_t Z = 0x04;

struct InstructionCase {
    const char* Name;
    CoreFamilyKind Kind;
    std::uint16_t Word;
    std::uint8_t W;
    std::uint8_t F;     // register 0x10 (12-bit) or 0x20 (14-bit)
    std::uint8_t Flags; // C, DC, Z before
    std::uint8_t WAfter;
    std::uint8_t FAfter;
    std::uint8_t FlagsAfter;
    std::uint16_t PcAfter; // the instruction is at 0x10
    unsigned Cycles;
};

constexpr CoreFamilyKind K12 = CoreFamilyKind::Baseline12;
constexpr CoreFamilyKind K14 = CoreFamilyKind::MidRange14;

// 12-bit words address register 0x10, 14-bit words register 0x20.
const InstructionCase Instructions[] = {
    // 14-bit core
    {"Addwf14Digit", K14, 0x07A0, 0x0F, 0x01, 0, 0x0F, 0x10, DC, 0x11, 1},
    {"Addwf14CarryZero", K14, 0x07A0, 0x80, 0x80, 0, 0x80, 0x00, C | Z, 0x11, 1},
    {"Addwf14ToW", K14, 0x0720, 0x01, 0x02, C | Z, 0x03, 0x02, 0, 0x11, 1},
    {"Subwf14NoBorrow", K14, 0x0220, 0x03, 0x05, 0, 0x02, 0x05, C | DC, 0x11, 1},
    {"Subwf14Borrow", K14, 0x0220, 0x05, 0x03, C | DC, 0xFE, 0x03, 0, 0x11, 1},
    {"Subwf14Equal", K14, 0x02A0, 0x05, 0x05, 0, 0x05, 0x00, C | DC | Z, 0x11, 1},
    {"Subwf14DigitBorrow", K14, 0x0220, 0x01, 0x10, 0, 0x0F, 0x10, C, 0x11, 1},
    {"Subwf14ToWFlagsFromOldW", K14, 0x0220, 0x10, 0x20, 0, 0x10, 0x20, C | DC, 0x11, 1},
    {"Addwf14ToWFlagsFromOldW", K14, 0x0720, 0x08, 0x08, 0, 0x10, 0x08, DC, 0x11, 1},
    {"Decf14Zero", K14, 0x03A0, 0, 0x01, 0, 0, 0x00, Z, 0x11, 1},
    {"Incf14Wrap", K14, 0x0AA0, 0, 0xFF, C, 0, 0x00, C | Z, 0x11, 1},
    {"Iorwf14", K14, 0x0420, 0x0F, 0xF0, Z, 0xFF, 0xF0, 0, 0x11, 1},
    {"Andwf14Zero", K14, 0x05A0, 0x0F, 0xF0, 0, 0x0F, 0x00, Z, 0x11, 1},
    {"Xorwf14", K14, 0x0620, 0xFF, 0x0F, 0, 0xF0, 0x0F, 0, 0x11, 1},
    {"Movf14Zero", K14, 0x0820, 0x55, 0x00, 0, 0x00, 0x00, Z, 0x11, 1},
    {"Comf14", K14, 0x09A0, 0, 0x0F, 0, 0, 0xF0, 0, 0x11, 1},
    {"Swapf14NoFlags", K14, 0x0E20, 0, 0x12, Z, 0x21, 0x12, Z, 0x11, 1},
    {"Rrf14", K14, 0x0CA0, 0, 0x01, C, 0, 0x80, C, 0x11, 1},
    {"Rlf14", K14, 0x0DA0, 0, 0x80, 0, 0, 0x00, C, 0x11, 1},
    {"Decfsz14Skips", K14, 0x0BA0, 0, 0x01, 0, 0, 0x00, 0, 0x12, 2},
    {"Decfsz14NoSkip", K14, 0x0BA0, 0, 0x02, 0, 0, 0x01, 0, 0x11, 1},
    {"Incfsz14Skips", K14, 0x0FA0, 0, 0xFF, 0, 0, 0x00, 0, 0x12, 2},
    {"Clrf14", K14, 0x01A0, 0, 0x55, 0, 0, 0x00, Z, 0x11, 1},
    {"Clrw14", K14, 0x0100, 0x55, 0x55, 0, 0, 0x55, Z, 0x11, 1},
    {"Movwf14", K14, 0x00A0, 0x42, 0x00, Z, 0x42, 0x42, Z, 0x11, 1},
    {"Bcf14", K14, 0x13A0, 0, 0xFF, 0, 0, 0x7F, 0, 0x11, 1},
    {"Bsf14", K14, 0x14A0, 0, 0x00, 0, 0, 0x02, 0, 0x11, 1},
    {"Btfsc14Skips", K14, 0x1820, 0, 0xFE, 0, 0, 0xFE, 0, 0x12, 2},
    {"Btfss14Skips", K14, 0x1FA0, 0, 0x80, 0, 0, 0x80, 0, 0x12, 2},
    {"Btfss14NoSkip", K14, 0x1FA0, 0, 0x7F, 0, 0, 0x7F, 0, 0x11, 1},
    {"Movlw14", K14, 0x3099, 0, 0, Z, 0x99, 0, Z, 0x11, 1},
    {"Iorlw14", K14, 0x3800, 0, 0, 0, 0, 0, Z, 0x11, 1},
    {"Andlw14", K14, 0x39F0, 0x3C, 0, 0, 0x30, 0, 0, 0x11, 1},
    {"Xorlw14", K14, 0x3AFF, 0xFF, 0, 0, 0x00, 0, Z, 0x11, 1},
    {"Sublw14", K14, 0x3C10, 0x01, 0, 0, 0x0F, 0, C, 0x11, 1},
    {"Sublw14Borrow", K14, 0x3C00, 0x01, 0, C, 0xFF, 0, 0, 0x11, 1},
    {"Addlw14", K14, 0x3E01, 0xFF, 0, 0, 0x00, 0, C | DC | Z, 0x11, 1},
    {"Goto14", K14, 0x2855, 0, 0, 0, 0, 0, 0, 0x055, 2},
    {"Call14", K14, 0x2077, 0, 0, 0, 0, 0, 0, 0x077, 2},
    {"Retlw14", K14, 0x3466, 0, 0, 0, 0x66, 0, 0, 0x000, 2}, // empty stack returns to 0
    {"Nop14", K14, 0x0000, 1, 2, C, 1, 2, C, 0x11, 1},
    {"Invalid14IsNop", K14, 0x0001, 1, 2, C, 1, 2, C, 0x11, 1},
    {"Return14", K14, 0x0008, 1, 2, C, 1, 2, C, 0x000, 2},
    {"Retfie14", K14, 0x0009, 1, 2, C, 1, 2, C, 0x000, 2},
    {"Clrwdt14", K14, 0x0064, 1, 2, C, 1, 2, C, 0x11, 1},
    {"Sleep14", K14, 0x0063, 1, 2, C, 1, 2, C, 0x11, 1},
    // 12-bit core
    {"Addwf12", K12, 0x1F0, 0x0F, 0x01, 0, 0x0F, 0x10, DC, 0x11, 1},
    {"Subwf12Borrow", K12, 0x090, 0x05, 0x03, C, 0xFE, 0x03, 0, 0x11, 1},
    {"Movwf12", K12, 0x030, 0x42, 0x00, Z, 0x42, 0x42, Z, 0x11, 1},
    {"Decf12", K12, 0x0F0, 0, 0x00, Z, 0, 0xFF, 0, 0x11, 1},
    {"Iorwf12", K12, 0x110, 0x0F, 0xF0, Z, 0xFF, 0xF0, 0, 0x11, 1},
    {"Andwf12Zero", K12, 0x170, 0x0F, 0xF0, 0, 0x0F, 0x00, Z, 0x11, 1},
    {"Xorwf12", K12, 0x190, 0xFF, 0x0F, 0, 0xF0, 0x0F, 0, 0x11, 1},
    {"Incfsz12Skips", K12, 0x3F0, 0, 0xFF, 0, 0, 0x00, 0, 0x12, 2},
    {"Incfsz12NoSkip", K12, 0x3F0, 0, 0x01, 0, 0, 0x02, 0, 0x11, 1},
    {"Decfsz12NoSkip", K12, 0x2F0, 0, 0x02, 0, 0, 0x01, 0, 0x11, 1},
    {"Bcf12", K12, 0x410, 0, 0xFF, 0, 0, 0xFE, 0, 0x11, 1},
    {"Btfsc12NoSkip", K12, 0x610, 0, 0x01, 0, 0, 0x01, 0, 0x11, 1},
    {"Btfss12Skips", K12, 0x7F0, 0, 0x80, 0, 0, 0x80, 0, 0x12, 2},
    {"Btfss12NoSkip", K12, 0x7F0, 0, 0x7F, 0, 0, 0x7F, 0, 0x11, 1},
    {"Nop12", K12, 0x000, 1, 2, C, 1, 2, C, 0x11, 1},
    {"Option12", K12, 0x002, 0x07, 2, C, 0x07, 2, C, 0x11, 1},
    {"Tris12", K12, 0x006, 0x0F, 2, C, 0x0F, 2, C, 0x11, 1},
    {"Clrwdt12", K12, 0x004, 1, 2, C, 1, 2, C, 0x11, 1},
    {"Sleep12", K12, 0x003, 1, 2, C, 1, 2, C, 0x11, 1},
    {"Decfsz12Skips", K12, 0x2F0, 0, 0x01, 0, 0, 0x00, 0, 0x12, 2},
    {"Incf12", K12, 0x2B0, 0, 0x7F, 0, 0, 0x80, 0, 0x11, 1},
    {"Rlf12", K12, 0x370, 0, 0x81, C, 0, 0x03, C, 0x11, 1},
    {"Rrf12", K12, 0x330, 0, 0x02, 0, 0, 0x01, 0, 0x11, 1},
    {"Swapf12", K12, 0x390, 0, 0xAB, 0, 0xBA, 0xAB, 0, 0x11, 1},
    {"Comf12", K12, 0x270, 0, 0xFF, 0, 0, 0x00, Z, 0x11, 1},
    {"Movf12", K12, 0x230, 0, 0x00, 0, 0, 0x00, Z, 0x11, 1},
    {"Clrf12", K12, 0x070, 0, 0x12, 0, 0, 0x00, Z, 0x11, 1},
    {"Clrw12", K12, 0x040, 0x12, 0, 0, 0, 0, Z, 0x11, 1},
    {"Bsf12", K12, 0x5F0, 0, 0x00, 0, 0, 0x80, 0, 0x11, 1},
    {"Btfsc12Skips", K12, 0x610, 0, 0x00, 0, 0, 0x00, 0, 0x12, 2},
    {"Andlw12", K12, 0xE0F, 0xF3, 0, 0, 0x03, 0, 0, 0x11, 1},
    {"Xorlw12Zero", K12, 0xF55, 0x55, 0, 0, 0x00, 0, Z, 0x11, 1},
    {"Iorlw12", K12, 0xD80, 0x01, 0, Z, 0x81, 0, 0, 0x11, 1},
    {"Movlw12", K12, 0xC42, 0, 0, 0, 0x42, 0, 0, 0x11, 1},
    {"Goto12", K12, 0xA33, 0, 0, 0, 0, 0, 0, 0x033, 2},
    {"Call12ClearsBit8", K12, 0x9FF, 0, 0, 0, 0, 0, 0, 0x0FF, 2},
    {"Retlw12", K12, 0x8AA, 0, 0, 0, 0xAA, 0, 0, 0x000, 2},
    {"Erased12IsXorlw", K12, 0xFFF, 0x0F, 0, 0, 0xF0, 0, 0, 0x11, 1},
};

DeviceModel Generic(CoreFamilyKind kind) {
    return kind == K12 ? GenericCore12(0x1FF) : GenericCore14(0x3FF);
}

class InstructionTest : public ::testing::TestWithParam<InstructionCase> {};

TEST_P(InstructionTest, ResultFlagsSkipsAndCycles) {
    const InstructionCase& c = GetParam();
    Core core(Generic(c.Kind));
    const std::uint16_t reg = c.Kind == K12 ? 0x10 : 0x20;
    core.WriteProgram(0x10, c.Word);
    core.SetPc(0x10);
    core.SetW(c.W);
    core.PokeFile(reg, c.F);
    core.PokeFile(0x03, static_cast<std::uint8_t>(0x18 | c.Flags));
    core.Step();
    EXPECT_EQ(core.W(), c.WAfter);
    EXPECT_EQ(core.PeekFile(reg), c.FAfter);
    EXPECT_EQ(core.PeekFile(0x03) & 0x07, c.FlagsAfter);
    EXPECT_EQ(core.Pc(), c.PcAfter);
    EXPECT_EQ(core.Cycles(), c.Cycles);
    if (c.Kind == K12 && c.Word == 0x002) {
        EXPECT_EQ(core.Option(), c.W); // OPTION loads W into the OPTION register
    }
    if (c.Kind == K12 && c.Word == 0x006) {
        EXPECT_EQ(core.Tris(1), c.W); // TRIS 6 loads W into TRISB
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InstructionTest, ::testing::ValuesIn(Instructions),
                         [](const ::testing::TestParamInfo<InstructionCase>& info) {
                             return info.param.Name;
                         });

TEST(InstructionTable, EveryWordDecodesToTheFirstMatchingPattern) {
    // Exact encodings inside register-operand ranges must win over the general pattern.
    EXPECT_EQ(Decode(K14, 0x0008).Operation, Op::Return);
    EXPECT_EQ(Decode(K14, 0x0009).Operation, Op::Retfie);
    EXPECT_EQ(Decode(K14, 0x0063).Operation, Op::Sleep);
    EXPECT_EQ(Decode(K14, 0x0064).Operation, Op::Clrwdt);
    EXPECT_EQ(Decode(K14, 0x0060).Operation, Op::Nop);
    EXPECT_EQ(Decode(K12, 0x002).Operation, Op::Option);
    EXPECT_EQ(Decode(K12, 0x006).Operation, Op::Tris);
    EXPECT_EQ(Decode(K12, 0x041).Operation, Op::Invalid);
    EXPECT_EQ(FindPattern(K14, 0x3E05)->Mnemonic, "ADDLW");
    EXPECT_EQ(FindPattern(K12, 0x9FF)->Mnemonic, "CALL");
    EXPECT_EQ(FindPattern(K12, 0x041), nullptr);
    int count12 = 0;
    for (std::uint16_t word = 0; word < 0x1000; ++word) {
        count12 += Decode(K12, word).Operation != Op::Invalid;
    }
    EXPECT_EQ(count12, 0x1000 - 56); // 0x001, 0x008-0x01F and 0x041-0x05F are no instructions
}

TEST(Core14, PclWritesJumpThroughPclathAndTakeTwoCycles) {
    Core core(GenericCore14(0x7FF));
    core.WriteProgram(0x000, 0x3005); // movlw 5
    core.WriteProgram(0x001, 0x0782); // addwf PCL,f
    core.PokeFile(0x0A, 0x03);        // PCLATH
    core.Step();
    core.Step();
    EXPECT_EQ(core.Pc(), 0x307); // PCLATH:PCL where PCL was 2 + 5
    EXPECT_EQ(core.Cycles(), 3u);
}

TEST(Core14, BankBitsSelectTheRegisterAndStatusIsEverywhere) {
    Core core(GenericCore14(0x3FF));
    core.WriteProgram(0, 0x1683); // bsf STATUS,RP0
    core.WriteProgram(1, 0x00A0); // movwf 0x20 -> 0xA0
    core.WriteProgram(2, 0x1283); // bcf STATUS,RP0 (bank 1 mirror of STATUS)
    core.WriteProgram(3, 0x0820); // movf 0x20,w
    core.SetW(0x77);
    for (int i = 0; i < 4; ++i) {
        core.Step();
    }
    EXPECT_EQ(core.PeekFile(0xA0), 0x77);
    EXPECT_EQ(core.W(), 0x00); // bank 0's 0x20 is another register
}

TEST(Core14, StackIsEightDeepAndWraps) {
    Core core(GenericCore14(0x3FF));
    for (std::uint16_t a = 0; a < 9; ++a) {
        core.WriteProgram(a, static_cast<std::uint16_t>(0x2000 | (a + 1))); // call a+1
    }
    core.WriteProgram(9, 0x0008); // return
    for (int i = 0; i < 10; ++i) {
        core.Step();
    }
    EXPECT_EQ(core.Pc(), 9); // the ninth call overwrote the first return address
}

TEST(Core12, PageBitsAndTheTwoLevelStack) {
    Core core(GenericCore12(0x7FF));
    core.SetPc(0);
    core.WriteProgram(0x000, 0x5A3); // bsf STATUS,PA0
    core.WriteProgram(0x001, 0x905); // call 0x05 -> page 1: 0x205
    core.WriteProgram(0x205, 0x906); // call 0x206
    core.WriteProgram(0x206, 0x907); // call 0x207: third level drops the oldest
    core.WriteProgram(0x207, 0x811); // retlw
    core.WriteProgram(0x207 + 0, 0x811);
    for (int i = 0; i < 5; ++i) {
        core.Step();
    }
    EXPECT_EQ(core.Pc(), 0x207); // returned to after the third call
    EXPECT_EQ(core.StackEntry(0), 0x206);
    EXPECT_EQ(core.StackEntry(1), 0x206); // the bottom level is copied up on a return
}

TEST(Core12, BankedPartsUseFsrBitsAndMirrorTheLowHalf) {
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    std::optional<DeviceModel> model = catalog.Load("57");
    ASSERT_TRUE(model);
    Core core(*model);
    core.SetPc(0);
    core.WriteProgram(0, 0xC40); // movlw 0x40 (bank 2)
    core.WriteProgram(1, 0x024); // movwf FSR
    core.WriteProgram(2, 0x038); // movwf 0x18 -> 0x58
    core.WriteProgram(3, 0x029); // movwf 0x09 -> bank 0's 0x09
    for (int i = 0; i < 4; ++i) {
        core.Step();
    }
    EXPECT_EQ(core.PeekFile(0x58), 0x40);
    EXPECT_EQ(core.PeekFile(0x18), 0x00);
    EXPECT_EQ(core.PeekFile(0x09), 0x40);
    EXPECT_EQ(core.PeekFile(0x49), 0x40); // the low half of bank 2 is bank 0
    EXPECT_EQ(core.PeekFile(0x04), 0xC0); // FSR bit 7 reads 1 on the banked parts
}

TEST(Core12, ResetVectorIsTheTopOfProgramMemory) {
    Core core(GenericCore12(0x3FF));
    core.PowerOnReset();
    EXPECT_EQ(core.Pc(), 0x3FF);
    EXPECT_EQ(core.PeekFile(0x03), 0x18);
    core.Step(); // erased word at the top: execution wraps to 0
    EXPECT_EQ(core.Pc(), 0x000);
}

TEST(Timer0, PrescalerAndTheTwoCycleInhibitAfterAWrite) {
    Core core(GenericCore14(0x3FF));
    core.SetOption(0x01); // internal clock, prescaler 1:4
    core.PokeFile(0x01, 0x00);
    for (std::uint16_t a = 0; a < 20; ++a) {
        core.WriteProgram(a, 0x0000);
    }
    core.Run(16);
    EXPECT_EQ(core.PeekFile(0x01), 4);

    core.SetPc(0);
    core.WriteProgram(0, 0x0181); // clrf TMR0
    core.SetOption(0x08);         // prescaler to the watchdog: TMR0 counts every cycle
    const std::uint64_t start = core.Cycles();
    core.Run(5);
    EXPECT_EQ(core.Cycles() - start, 5u);
    EXPECT_EQ(core.PeekFile(0x01), 3); // 5 cycles, the 2 after the write not counted
}

// A breakpoint stops before the event check of the cycle its instruction ends in: a TMR0
// overflow falling due there already shows in INTCON beside the counter that rolled over.
TEST(Timer0, OverflowAtABreakpointShowsInIntcon) {
    Core core(GenericCore14(0x3FF));
    core.SetOption(0x08); // prescaler to the watchdog: TMR0 counts every cycle
    for (std::uint16_t a = 0; a < 8; ++a) {
        core.WriteProgram(a, 0x0000);
    }
    core.PokeFile(0x01, 0xFC);
    core.SetBreakpoint(3, true);
    EXPECT_EQ(core.Run(100), StopReason::Breakpoint);
    EXPECT_EQ(core.Cycles(), 4u);
    EXPECT_EQ(core.PeekFile(0x01), 0x00);
    EXPECT_EQ(core.PeekFile(0x0B) & 0x04, 0x04);
}

// Interrupt latency as the data sheets give it: a request that arises in cycle n lets the
// instruction in progress complete and starts the vector's first instruction in cycle
// n + 4, the cycles between being dummies (a two-cycle instruction's flush counts as one).
struct InterruptEntryCase {
    const char* Name;
    std::uint8_t Intcon;
    std::uint8_t Tmr0; // TMR0 counts every cycle from this value at cycle 0
    bool Rb0Edge;      // a rising edge on RB0 before cycle 0
    std::vector<std::pair<std::uint16_t, std::uint16_t>> Program; // from 0x10
    std::uint64_t VectorCycle;   // the cycle of the first instruction at 0x004
    std::uint16_t ReturnAddress; // pushed by the entry
    std::uint8_t HandlerTmr0;    // what the handler's movf TMR0,w reads
};

constexpr std::uint16_t SetT0if = 0x150B; // bsf INTCON,T0IF
constexpr std::uint16_t SetGie = 0x178B;  // bsf INTCON,GIE
constexpr std::uint16_t Goto18 = 0x2818;

const InterruptEntryCase InterruptEntries[] = {
    {"FlagInCycle0Then1CycleOp",
     0xA0,
     0x10,
     false,
     {{0x10, SetT0if}, {0x11, 0x0000}},
     4,
     0x12,
     0x14},
    {"FlagInCycle0Then2CycleOp",
     0xA0,
     0x10,
     false,
     {{0x10, SetT0if}, {0x11, Goto18}},
     4,
     0x18,
     0x14},
    {"GieSetInCycle0FlagWaiting",
     0x24,
     0x10,
     false,
     {{0x10, SetGie}, {0x11, 0x0000}},
     4,
     0x12,
     0x14},
    {"Tmr0OverflowInCycle0", 0xA0, 0xFF, false, {{0x10, 0x0000}, {0x11, 0x0000}}, 4, 0x12, 3},
    {"Tmr0OverflowIn2CycleOp", 0xA0, 0xFF, false, {{0x10, Goto18}}, 4, 0x18, 3},
    {"Rb0EdgeBeforeCycle0", 0x90, 0x10, true, {{0x10, 0x0000}}, 3, 0x11, 0x13},
};

class InterruptEntryTest : public ::testing::TestWithParam<InterruptEntryCase> {};

TEST_P(InterruptEntryTest, VectorThreeCyclesLater) {
    const InterruptEntryCase& c = GetParam();
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    std::optional<DeviceModel> model = catalog.Load("84");
    ASSERT_TRUE(model);
    Core core(*model);
    for (std::uint16_t a = 0; a < 0x20; ++a) {
        core.WriteProgram(a, 0x0000);
    }
    core.WriteProgram(4, 0x0801); // movf TMR0,w
    for (const auto& [address, word] : c.Program) {
        core.WriteProgram(address, word);
    }
    core.SetOption(0x48); // INTEDG rising, prescaler to the watchdog: TMR0 counts every cycle
    core.PokeFile(0x01, c.Tmr0);
    core.PokeFile(0x0B, c.Intcon);
    core.SetPc(0x10);
    if (c.Rb0Edge) {
        core.SetPin(1, 0, true);
    }
    for (int i = 0; i < 8 && core.Pc() != 4; ++i) {
        core.Step();
    }
    ASSERT_EQ(core.Pc(), 4);
    EXPECT_EQ(core.Cycles(), c.VectorCycle);
    EXPECT_EQ(core.StackEntry(0), c.ReturnAddress);
    EXPECT_EQ(core.PeekFile(0x0B) & 0x80, 0); // GIE cleared by the entry
    // The cycles between the last instruction and the vector are dummies.
    EXPECT_EQ(core.TraceAt(c.VectorCycle - 1).AddressWord & TraceNoInstruction, TraceNoInstruction);
    core.Step();
    EXPECT_EQ(core.W(), c.HandlerTmr0);
    EXPECT_EQ(core.TraceAt(c.VectorCycle).AddressWord, 0x0004);
}

INSTANTIATE_TEST_SUITE_P(Latency, InterruptEntryTest, ::testing::ValuesIn(InterruptEntries),
                         [](const auto& info) { return std::string(info.param.Name); });

// Woken from SLEEP by an enabled interrupt with GIE set: the instruction after SLEEP runs,
// one dummy cycle follows and then the vector's first instruction.
TEST(Interrupts, WakeFromSleepRunsTheNextInstructionThenOneDummyCycle) {
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    std::optional<DeviceModel> model = catalog.Load("84");
    ASSERT_TRUE(model);
    Core core(*model);
    for (std::uint16_t a = 0; a < 0x20; ++a) {
        core.WriteProgram(a, 0x0000);
    }
    core.WriteProgram(0x10, 0x0063); // sleep
    core.WriteProgram(0x11, 0x3055); // movlw 0x55
    core.SetOption(0xC8);
    core.PokeFile(0x0B, 0x90); // GIE, INTE
    core.SetPc(0x10);
    core.Step();
    ASSERT_TRUE(core.Sleeping());
    core.SetPin(1, 0, true);
    core.Run(4);
    EXPECT_EQ(core.TraceAt(1).AddressWord, 0x0011);
    EXPECT_EQ(core.TraceAt(2).AddressWord & TraceNoInstruction, TraceNoInstruction);
    EXPECT_EQ(core.TraceAt(3).AddressWord, 0x0004);
    EXPECT_EQ(core.StackEntry(0), 0x12);
    EXPECT_EQ(core.W(), 0x55);
}

TEST(Interrupts, Rb0EdgeAndPortBChangeAndRetfie) {
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    std::optional<DeviceModel> model = catalog.Load("84");
    ASSERT_TRUE(model);
    Core core(*model);
    for (std::uint16_t a = 0; a < 0x20; ++a) {
        core.WriteProgram(a, 0x0000);
    }
    core.WriteProgram(4, 0x0009); // retfie
    core.SetOption(0xC0);         // INTEDG rising
    core.PokeFile(0x0B, 0x90);    // GIE, INTE
    core.SetPc(0x10);
    core.SetPin(1, 0, true);
    core.Step(); // the instruction in progress, then the entry
    EXPECT_EQ(core.Pc(), 4);
    EXPECT_EQ(core.PeekFile(0x0B) & 0x02, 0x02); // INTF
    core.PokeFile(0x0B, 0x08);                   // INTF cleared, RBIE only
    core.Step();                                 // retfie sets GIE
    EXPECT_EQ(core.Pc(), 0x11);
    core.SetPin(1, 6, true); // RB6 input changes: RBIF
    EXPECT_EQ(core.PeekFile(0x0B) & 0x01, 0x01);
    core.Step();
    EXPECT_EQ(core.Pc(), 4);
}

// A 16C84 at 4 MHz whose EEPROM write takes writeCycles instruction cycles.
std::unique_ptr<Core> Eeprom84(unsigned writeCycles) {
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    const std::optional<DeviceModel> model = catalog.Load("84");
    if (!model) {
        return nullptr;
    }
    CoreTiming timing;
    timing.EepromWriteSeconds = writeCycles * 1e-6;
    return std::make_unique<Core>(*model, timing);
}

TEST(Eeprom, ReadAndTheUnlockedWriteWithItsInterruptFlag) {
    const std::unique_ptr<Core> made = Eeprom84(100);
    ASSERT_TRUE(made);
    Core& core = *made;
    core.PokeEeprom(5, 0x3C);
    const std::uint16_t program[] = {
        0x3005, 0x0089,                         // movlw 5, movwf EEADR
        0x1683, 0x1408, 0x1283,                 // bsf RP0, bsf EECON1,RD, bcf RP0
        0x0808, 0x00A0,                         // movf EEDATA,w, movwf 0x20
        0x30A5, 0x0088,                         // movlw 0xA5, movwf EEDATA
        0x1683, 0x1508,                         // bsf RP0, bsf EECON1,WREN
        0x1488,                                 // bsf EECON1,WR without the sequence: ignored
        0x3055, 0x0089, 0x30AA, 0x0089, 0x1488, // the sequence, then WR
        0x2811,                                 // goto $
    };
    for (std::size_t a = 0; a < std::size(program); ++a) {
        core.WriteProgram(static_cast<std::uint16_t>(a), program[a]);
    }
    core.Run(18);
    EXPECT_EQ(core.PeekFile(0x20), 0x3C);
    EXPECT_EQ(core.PeekEeprom(5), 0x3C);
    EXPECT_EQ(core.PeekFile(0x88) & 0x12, 0x02); // WR set while the write runs
    core.Run(200);
    EXPECT_EQ(core.PeekEeprom(5), 0xA5);
    EXPECT_EQ(core.PeekFile(0x88) & 0x12, 0x10); // WR cleared, EEIF set
}

// As with TMR0: an EEPROM write that completes at a breakpoint's stop shows done, the data
// written and EEIF set, before the event check that would make it so.
TEST(Eeprom, AWriteCompletingAtABreakpointShowsDone) {
    const std::unique_ptr<Core> made = Eeprom84(103);
    ASSERT_TRUE(made);
    Core& core = *made;
    const std::uint16_t program[] = {
        0x3005, 0x0089, 0x30A5, 0x0088,         // EEADR = 5, EEDATA = 0xA5
        0x1683, 0x1508,                         // bsf RP0, bsf EECON1,WREN
        0x3055, 0x0089, 0x30AA, 0x0089, 0x1488, // the sequence, then WR (cycle 10)
        0x280B,                                 // goto $, stopping after each pass
    };
    for (std::size_t a = 0; a < std::size(program); ++a) {
        core.WriteProgram(static_cast<std::uint16_t>(a), program[a]);
    }
    core.SetBreakpoint(11, true);
    // The passes of the GOTO end at cycles 13, 15 ... 113, where the write completes.
    while (core.Now() < 113) {
        ASSERT_EQ(core.Run(1000), StopReason::Breakpoint);
        EXPECT_EQ(core.PeekFile(0x88) & 0x12, core.Now() < 113 ? 0x02 : 0x10) << core.Now();
    }
    EXPECT_EQ(core.Now(), 113u);
    EXPECT_EQ(core.PeekEeprom(5), 0xA5);
    ASSERT_EQ(core.Run(1000), StopReason::Breakpoint);
    EXPECT_EQ(core.PeekFile(0x88) & 0x12, 0x10);
    EXPECT_EQ(core.PeekEeprom(5), 0xA5);
}

TEST(Watchdog, ResetsARunningTargetAndWakesASleepingOne) {
    CoreTiming timing;
    timing.WatchdogSeconds = 0.001; // 1000 cycles at 4 MHz
    Core core(GenericCore14(0x3FF), timing);
    core.WriteProgram(0x000, 0x2800); // goto 0
    core.SetWatchdogEnabled(true);
    core.SetOption(0x00);
    core.Run(1500);
    EXPECT_EQ(core.PeekFile(0x03) & 0x18, 0x08); // /TO clear: a watchdog reset

    core.PowerOnReset();
    core.SetOption(0x00);
    core.WriteProgram(0x000, 0x0063); // sleep
    core.WriteProgram(0x001, 0x2801); // goto $
    core.Run(10);
    EXPECT_TRUE(core.Sleeping());
    const std::uint64_t asleepAt = core.Cycles();
    core.Run(1500); // wakes after 1000, then runs 500 cycles before the next time-out
    EXPECT_FALSE(core.Sleeping());
    EXPECT_EQ(core.PeekFile(0x03) & 0x18, 0x00); // /TO and /PD clear: woken by the watchdog
    EXPECT_EQ(core.Pc(), 0x001);
    EXPECT_LT(core.Cycles() - asleepAt, 600u); // the time asleep is not counted as cycles
}

TEST(Ports, InputsReadPinsAndOutputsReadTheLatch) {
    Core core(GenericCore12(0x1FF));
    core.SetTris(1, 0x0F);
    core.PokeFile(0x06, 0xA5);
    core.SetPin(1, 0, true);
    core.SetPin(1, 7, true);
    EXPECT_EQ(core.PeekFile(0x06), 0xA1); // high nibble from the latch, low from the pins
}

TEST(Trace, OneRecordPerCycleWithTheSecondCycleMarked) {
    Core core(GenericCore14(0x3FF));
    core.WriteProgram(0, 0x0000);
    core.WriteProgram(1, 0x2805); // goto 5
    core.WriteProgram(5, 0x0000);
    core.SetProbes(0x5A);
    core.Run(4);
    EXPECT_EQ(core.Cycles(), 4u);
    EXPECT_EQ(core.TraceAt(0).AddressWord, 0x0000);
    EXPECT_EQ(core.TraceAt(1).AddressWord, 0x0001);
    EXPECT_EQ(core.TraceAt(2).AddressWord, 0x8001);
    EXPECT_EQ(core.TraceAt(3).AddressWord, 0x0005);
    EXPECT_EQ(core.TraceAt(3).Probes, 0x5A);
    core.RestartTrace();
    EXPECT_EQ(core.Cycles(), 0u);
}

TEST(Breakpoints, StopAfterTheMarkedInstruction) {
    Core core(GenericCore14(0x3FF));
    for (std::uint16_t a = 0; a < 0x20; ++a) {
        core.WriteProgram(a, 0x0000);
    }
    core.SetBreakpoint(0x10, true);
    EXPECT_EQ(core.Run(1'000'000), StopReason::Breakpoint);
    EXPECT_EQ(core.Pc(), 0x11);
    EXPECT_EQ(core.Cycles(), 0x11u);
    core.SetBreakpoint(0x10, false);
    core.WriteProgram(0x10, 0x2810); // the word changes; the mark does not come back
    EXPECT_EQ(core.Run(100), StopReason::Budget);
}

} // namespace
} // namespace sim
