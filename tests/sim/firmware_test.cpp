// Small firmware programs, assembled with gpasm at test time, that check themselves: each
// ends at "done: goto done" with W = 1 when every check passed (another value names the
// check that failed). They exercise what the differential run cannot compare with gpsim:
// the banked 16C57, the EEPROM write interrupt waking SLEEP, the watchdog and interrupts
// with context saving. Also: random programs must never crash the core.
#include <gtest/gtest.h>

#include <random>

#include "sim/core.h"
#include "sim/device_catalog.h"
#include "tests/sim/pic_tools.h"

namespace sim {
namespace {

struct Firmware {
    const char* Name;
    const char* Processor;
    const char* Device;
    bool Watchdog;
    const char* Source;
};

const Firmware Programs[] = {
    {"BankedChecksum57", "p16c57", "57", false, R"(
    include "p16c57.inc"
    __config _WDT_OFF & _XT_OSC
    org 0x7FF
    goto start
    org 0
start:
    movlw 3               ; fill 0x10-0x1F of banks 1 to 3 with their own addresses
    movwf 0x0B
    movlw 0x30
    movwf FSR
fillbank:
    movf FSR,w
    andlw 0x7F            ; FSR bit 7 reads 1 on this part
    movwf INDF
    incf FSR,f
    movf FSR,w
    andlw 0x0F
    btfss STATUS,Z
    goto fillbank
    movlw 0x10            ; over the next bank's low half
    addwf FSR,f
    decfsz 0x0B,f
    goto fillbank
    clrf 0x08             ; sum bank 3's upper half through INDF
    movlw 0x10
    movwf 0x09            ; 0x08 and 0x09 are common to all banks
sum:
    decf 0x09,w
    iorlw 0x70
    movwf FSR
    movf INDF,w
    addwf 0x08,f
    decfsz 0x09,f
    goto sum
    movf 0x15,w           ; direct addressing follows FSR's bank bits: 0x75
    xorlw 0x75
    btfss STATUS,Z
    retlw 4
    movlw 0x78            ; 0x70 + ... + 0x7F = 0x778, low byte 0x78
    subwf 0x08,w
    btfss STATUS,Z
    retlw 2
    bsf STATUS,PA1        ; a call into page 2 and back
    call far
    bcf STATUS,PA1
    xorlw 0x5A
    btfss STATUS,Z
    goto fail3
    movlw 1
done:
    goto done
fail3:
    movlw 3
    goto done
    org 0x400
far:
    retlw 0x5A
    end
)"},
    {"EepromWriteWakesSleep84", "p16f84", "84", false, R"(
    include "p16f84.inc"
    __config _WDT_OFF & _XT_OSC
    org 0
    goto start
    org 4
    goto fail2            ; GIE stays clear: wake-up without an interrupt
start:
    movlw 0x07
    movwf EEADR
    movlw 0xC3
    movwf EEDATA
    bsf STATUS,RP0
    bsf EECON1,WREN
    movlw 0x55
    movwf EECON2
    movlw 0xAA
    movwf EECON2
    bsf EECON1,WR
    bcf STATUS,RP0
    bsf INTCON,EEIE       ; the write's end wakes the core
    sleep
    nop
    btfsc STATUS,NOT_PD   ; woken from sleep: /PD clear
    goto fail4
    clrf EEDATA           ; RD must bring the byte back
    bsf STATUS,RP0
    btfss EECON1,EEIF
    goto fail5
    bcf EECON1,EEIF
    bsf EECON1,RD
    bcf STATUS,RP0
    movf EEDATA,w
    xorlw 0xC3
    btfss STATUS,Z
    goto fail6
    movlw 1
done:
    goto done
fail2:
    movlw 2
    goto done
fail4:
    movlw 4
    goto done
fail5:
    movlw 5
    goto done
fail6:
    movlw 6
    goto done
    end
)"},
    {"InterruptContextSaving84", "p16f84", "84", false, R"(
    include "p16f84.inc"
    __config _WDT_OFF & _XT_OSC
wsave equ 0x0C
ssave equ 0x0D
ticks equ 0x0E
    org 0
    goto start
    org 4
    movwf wsave           ; save W and STATUS the usual way
    swapf STATUS,w
    movwf ssave
    bcf STATUS,RP0
    incf ticks,f
    bcf INTCON,T0IF
    movlw 0xEE            ; clobber W and the flags
    addlw 0x55
    swapf ssave,w
    movwf STATUS
    swapf wsave,f
    swapf wsave,w
    retfie
start:
    bsf STATUS,RP0
    movlw 0x00            ; TMR0 on the instruction clock, 1:2
    movwf OPTION_REG
    bcf STATUS,RP0
    clrf ticks
    movlw 0xA0            ; GIE, T0IE
    movwf INTCON
    movlw 0x33
loop:
    xorlw 0x00            ; W must survive every interrupt
    xorlw 0x33
    btfss STATUS,Z
    goto fail2
    movlw 0x33
    movf ticks,f
    movlw 0x33
    btfsc ticks,3         ; eight interrupts
    goto pass
    goto loop
pass:
    clrf INTCON
    movlw 1
done:
    goto done
fail2:
    clrf INTCON
    movlw 2
    goto done
    end
)"},
    {"WatchdogResetSetsTimeOut54", "p16c54", "54", true, R"(
    include "p16c54.inc"
    __config _WDT_ON & _XT_OSC
    org 0x1FF
    goto start
    org 0
start:
    btfss STATUS,NOT_TO   ; after the watchdog reset /TO is clear
    goto pass
    clrwdt
    movlw 0x08            ; prescaler to the watchdog at 1:1
    option
spin:
    nop                   ; no CLRWDT: the watchdog resets the part
    goto spin
pass:
    movlw 1
done:
    goto done
    end
)"},
};

class FirmwareTest : public ::testing::TestWithParam<Firmware> {};

TEST_P(FirmwareTest, PassesItsOwnChecks) {
    const Firmware& f = GetParam();
    const testing::TempDir dir;
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    CoreTiming timing;
    timing.WatchdogSeconds = 0.001;
    timing.EepromWriteSeconds = 0.001;
    testing::Prepared prepared =
        testing::Prepare(f.Source, f.Processor, f.Device, catalog, dir, timing);
    ASSERT_TRUE(prepared.Target) << prepared.Error;
    ASSERT_TRUE(prepared.Done) << "the program has no \"goto $\"";
    Core& core = *prepared.Target;
    core.SetWatchdogEnabled(f.Watchdog);
    // Run to a breakpoint on the end, as the host would.
    core.SetBreakpoint(*prepared.Done, true);
    EXPECT_EQ(core.Run(10'000'000), StopReason::Breakpoint);
    EXPECT_EQ(core.W(), 1) << "check " << int(core.W()) << " failed";
}

INSTANTIATE_TEST_SUITE_P(Programs, FirmwareTest, ::testing::ValuesIn(Programs),
                         [](const ::testing::TestParamInfo<Firmware>& info) {
                             return info.param.Name;
                         });

// A TMR0 interrupt program as gpasm builds it: 1:2 prescaler from 0xF0 written in cycle 7,
// so TMR0 overflows in cycle 40, the first cycle of the wait loop's GOTO. The GOTO
// completes, two dummy cycles follow and the handler starts in cycle 44 (the data sheets'
// three cycles of latency after the overflow cycle), returning to the GOTO's target.
constexpr const char* Tmr0InterruptProgram = R"(
    include "p16f84.inc"
    __config _WDT_OFF & _XT_OSC
    org 0
    goto start
    org 4
isr:
    movf TMR0,w
    movwf 0x21
    incf 0x22,f
    bcf INTCON,T0IF
    retfie
start:
    bsf STATUS,RP0
    movlw 0x00        ; TMR0 on the instruction clock, prescaler 1:2
    movwf OPTION_REG
    bcf STATUS,RP0
    movlw 0xF0
    movwf TMR0
    movf TMR0,w
    movwf 0x20
    movlw 0xA0
    movwf INTCON
wait:
    movlw 3
    subwf 0x22,w
    btfss STATUS,Z
    goto wait
    movf TMR0,w
    movwf 0x23
done:
    goto done
    end
)";

TEST(InterruptTiming, Tmr0HandlerStartsAfterTheDataSheetsLatency) {
    const testing::TempDir dir;
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    testing::Prepared prepared =
        testing::Prepare(Tmr0InterruptProgram, "p16f84", "F84", catalog, dir);
    ASSERT_TRUE(prepared.Target) << prepared.Error;
    Core& core = *prepared.Target;
    for (int i = 0; i < 100 && core.Pc() != 4; ++i) {
        core.Step();
    }
    ASSERT_EQ(core.Pc(), 4);
    EXPECT_EQ(core.Cycles(), 44u);
    EXPECT_EQ(core.StackEntry(0), 0x13); // wait
    EXPECT_EQ(core.PeekFile(0x20), 0xF0);
    core.Step();
    core.Step();
    EXPECT_EQ(core.PeekFile(0x21), 0x01); // TMR0 as the handler reads it in cycle 44
}

TEST(RandomPrograms, NeverLeaveTheirMemoriesOrHang) {
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    std::mt19937 random(1234);
    for (const char* name : {"54", "57", "505", "84", "74", "923"}) {
        const std::optional<DeviceModel> model = catalog.Load(name);
        ASSERT_TRUE(model) << name;
        CoreTiming timing;
        timing.WatchdogSeconds = 0.0005;
        timing.EepromWriteSeconds = 0.0001;
        Core core(*model, timing);
        core.SetWatchdogEnabled(true);
        for (int round = 0; round < 20; ++round) {
            for (std::uint16_t a = 0; a <= model->ProgramTop; ++a) {
                core.WriteProgram(a, static_cast<std::uint16_t>(random()));
            }
            for (std::uint16_t a = 0; a < 0x200; ++a) {
                core.PokeFile(a, static_cast<std::uint8_t>(random()));
            }
            core.SetPin(1, static_cast<int>(random() % 8), random() & 1);
            core.Run(20'000);
            core.Step();
            EXPECT_LE(core.Pc(), model->ProgramTop) << name;
        }
    }
}

} // namespace
} // namespace sim
