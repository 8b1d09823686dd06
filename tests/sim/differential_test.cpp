// Programs assembled with gpasm run on this core and on gpsim; the cycle count to the end
// label, W and the registers must agree, one instruction at a time and in one run.
#include <gtest/gtest.h>

#include "sim/core.h"
#include "sim/device_catalog.h"
#include "tests/sim/pic_tools.h"

namespace sim {
namespace {

struct DifferentialCase {
    const char* Name;
    const char* Processor;               // gpasm's name
    const char* Device;                  // DEVICE.TBL name
    std::vector<std::uint16_t> Compared; // registers compared besides W
    const char* Source;
};

std::vector<std::uint16_t> Range(std::uint16_t first, std::uint16_t last) {
    std::vector<std::uint16_t> out;
    for (std::uint32_t a = first; a <= last; ++a) {
        out.push_back(static_cast<std::uint16_t>(a));
    }
    return out;
}

std::vector<std::uint16_t> Join(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::uint16_t> Regs12 = Join({0x01, 0x03, 0x04}, Range(0x07, 0x1F));
const std::vector<std::uint16_t> Regs14 =
    Join({0x01, 0x03, 0x04, 0x0A, 0x0B, 0x81}, Range(0x0C, 0x4F));
const std::vector<std::uint16_t> Regs74 = Join({0x03, 0x04, 0x0A}, Join(Range(0x20, 0x3F), {0xA0}));

const DifferentialCase Cases[] = {
    {"Arithmetic12", "p16c54", "54", Regs12, R"(
    include "p16c54.inc"
    __config _WDT_OFF & _XT_OSC
    org 0x1FF
    goto start
    org 0
start:
    movlw 0x7F
    movwf 0x08
    movlw 0x01
    addwf 0x08,f      ; 0x80: DC set, C clear
    movf STATUS,w
    movwf 0x09
    movlw 0x90
    addwf 0x08,w      ; 0x110: C set
    movwf 0x0A
    movf STATUS,w
    movwf 0x0B
    movlw 0x05
    subwf 0x0A,f      ; 0x10 - 5
    rlf 0x0A,f
    rrf 0x08,f
    swapf 0x08,w
    movwf 0x0C
    comf 0x0C,f
    movlw 0x33
    iorlw 0x44
    andlw 0x5F
    xorlw 0x0F
    movwf 0x0D
    clrf 0x0E
    incfsz 0x0E,f
    incf 0x0F,f
    movlw 0x03
    movwf 0x10
loop:
    incf 0x11,f
    decfsz 0x10,f
    goto loop
    btfss 0x11,1
    incf 0x12,f
    btfsc 0x11,0
    incf 0x12,f
    clrw
    movf 0x11,f
done:
    goto done
    end
)"},
    {"TablesAndIndirect12", "p16c54", "54", Regs12, R"(
    include "p16c54.inc"
    __config _WDT_OFF & _XT_OSC
    org 0x1FF
    goto start
    org 0
table:
    addwf PCL,f
    retlw 0x11
    retlw 0x22
    retlw 0x33
start:
    movlw 0x02
    call table
    movwf 0x08
    movlw 0x0A
    movwf FSR
fillram:
    movf FSR,w
    movwf INDF
    incf FSR,f
    movlw 0x1F
    subwf FSR,w
    btfss STATUS,C
    goto fillram
    movlw 0x02        ; TMR0 on the instruction clock, prescaler 1:8
    option
    clrf TMR0
    movlw 0x20
    movwf 0x09
wait:
    decfsz 0x09,f
    goto wait
    movf TMR0,w
    movwf 0x1F
done:
    goto done
    end
)"},
    {"Arithmetic14", "p16f84", "F84", Regs14, R"(
    include "p16f84.inc"
    __config _WDT_OFF & _XT_OSC
    org 0
    movlw 0x10
    sublw 0x08        ; 8 - 16: borrow
    movwf 0x20
    movf STATUS,w
    movwf 0x21
    movlw 0xF8
    addlw 0x08        ; carry and zero
    movf STATUS,w
    movwf 0x22
    movlw 0x0F
    addlw 0x01        ; digit carry
    movwf 0x23
    movf STATUS,w
    movwf 0x24
    movlw 0x30
    movwf FSR
ind:
    movf FSR,w
    movwf INDF
    incf FSR,f
    btfss FSR,6
    goto ind
    movlw high(tbl)
    movwf PCLATH
    movlw 2
    call tbl
    movwf 0x25
    clrf PCLATH
    call depth1
    movwf 0x26
    bsf STATUS,RP0
    movlw 0xAA
    movwf 0x2F        ; bank 1 mirror of 0x2F
    bcf STATUS,RP0
    rlf 0x2F,f
    rrf 0x2F,w
    movwf 0x27
done:
    goto done
depth1:
    call depth2
    addlw 1
    return
depth2:
    call depth3
    addlw 1
    return
depth3:
    retlw 0x40
    org 0x300
tbl:
    addwf PCL,f
    retlw 0xA1
    retlw 0xA2
    retlw 0xA3
    end
)"},

    // Skips before the one-cycle instructions and GOTOs the run loop
    // fuses with them, on STATUS's flags after sums, differences and
    // rotations, on RAM bits, INDF and a banked register.
    {"FusedSkips14", "p16c74", "74", Regs74, R"(
    include "p16c74.inc"
    __config _WDT_OFF & _XT_OSC
    cblock 0x20
        ra, rb, rc, rd, re, rf, rg, rh, cnt
    endc
    org 0
    movlw 0x3C
    movwf ra
    movlw 0xC5
    addwf ra,w        ; 0x101: C and DC
    btfsc STATUS,C
    incf rb,f
    btfss STATUS,DC
    decf rb,f
    btfsc STATUS,Z
    movlw 0x11
    movwf rc
    movlw 0x0F
    sublw 0x0E        ; borrow: no C, no DC
    btfss STATUS,C
    comf rc,f
    btfsc STATUS,C
    swapf rc,f
    btfss STATUS,DC
    addlw 0x09
    movwf rd
    rrf ra,f          ; C in at bit 7
    btfsc ra,7
    rlf rd,f
    btfss ra,0
    bsf re,3
    btfsc ra,0
    bcf re,3
    btfsc ra,1
    iorwf re,f
    btfss ra,1
    xorwf re,f
    movf STATUS,w
    movwf 0x30
    movlw 0x0A
    movwf cnt
count:
    incf rf,f
    decfsz cnt,f
    goto count
    movlw 0xFE
    movwf rg
    movlw 3
    movwf cnt
pairs:
    incfsz rg,f
    addwf rh,f
    decfsz cnt,w
    movwf rh
    btfss rh,0
    subwf rh,f
    decfsz cnt,f
    goto pairs
    bsf STATUS,RP0
    movlw 0x77
    movwf 0xA0
    bcf STATUS,RP0
    movlw 0xA0
    movwf FSR
    movf INDF,w
    movwf 0x31
    btfsc INDF,0
    xorlw 0xFF
    movwf 0x32
    incf FSR,f
    decf FSR,f
    btfss INDF,3
    clrf 0x33
    movf STATUS,w
    movwf 0x34
done:
    goto done
    end
)"},
};

class DifferentialTest : public ::testing::TestWithParam<DifferentialCase> {};

TEST_P(DifferentialTest, AgreesWithGpsim) {
    const DifferentialCase& c = GetParam();
    const testing::TempDir dir;
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    testing::Prepared prepared = testing::Prepare(c.Source, c.Processor, c.Device, catalog, dir);
    ASSERT_TRUE(prepared.Target) << prepared.Error;
    ASSERT_TRUE(prepared.Done) << "the program has no \"goto $\"";
    Core& core = *prepared.Target;
    for (int i = 0; i < 1'000'000 && core.Pc() != *prepared.Done; ++i) {
        core.Step();
    }
    ASSERT_EQ(core.Pc(), *prepared.Done);

    const testing::GpsimRun reference = testing::RunOnGpsim(prepared.Program, dir.Path().string());
    ASSERT_TRUE(reference.Ok) << reference.Message;

    // In one run the core stops at the first instruction boundary after gpsim's count of
    // cycles: the end label, if it ran the same cycles.
    Core run(core.Model());
    testing::LoadProgram(run, prepared.Program);
    run.PowerOnReset();
    run.Run(reference.Cycles);
    EXPECT_EQ(run.Pc(), *prepared.Done);
    for (const Core* result : {&core, &run}) {
        const char* how = result == &core ? "stepped" : "in one run";
        EXPECT_EQ(result->Cycles(), reference.Cycles) << how;
        EXPECT_EQ(result->W(), reference.W) << how;
        for (std::uint16_t address : c.Compared) {
            const auto found = reference.Registers.find(address);
            ASSERT_NE(found, reference.Registers.end()) << "gpsim shows no register " << address;
            EXPECT_EQ(result->PeekFile(address), found->second)
                << how << ", register 0x" << std::hex << address;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DifferentialTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<DifferentialCase>& info) {
                             return info.param.Name;
                         });

} // namespace
} // namespace sim
