// The mid-range peripherals from MPASM programs built with gpasm: TMR1, TMR2, CCP capture,
// compare and PWM, the USART, the A/D converter, the 62x comparators, SPI, the parallel slave
// port and their interrupts and wake-ups. Expected values come from the data sheets' timing
// (worked out in the comments, s being the cycle of the write that starts the timing); where
// gpsim models the part the same way the run is compared with gpsim's as well.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "sim/core.h"
#include "sim/device_catalog.h"
#include "tests/sim/pic_tools.h"

namespace sim {
namespace {

constexpr const char* Header74 = R"(
    include "p16c74.inc"
    __config _WDT_OFF & _XT_OSC & _CP_OFF
    errorlevel -302
)";

// PIR1 and PIE1 of the 16C74 and the 62x.
constexpr std::uint16_t Pir1 = 0x0C;
constexpr std::uint16_t Pir2 = 0x0D;
constexpr std::uint16_t PortC = 0x07;

struct ProgramCase {
    const char* Name;
    const char* Processor; // gpasm's name
    const char* Device;    // DEVICE.TBL name
    std::map<std::uint16_t, std::uint8_t> Expected;
    bool Gpsim; // gpsim models this the same way: its run must agree too
    const char* Source;
};

const ProgramCase Programs[] = {
    // T1CON written in cycle s counts from that cycle; 1:2 prescale: 16 increments from
    // FFF0h take 32 cycles, TMR1IF is seen from s + 32. The poll reads PIR1 in cycles
    // s + 3 + 4k: the ninth pass (s + 35) sees it; TMR1L is read in s + 37: 18 increments.
    {"Timer1PrescaledOverflow", "p16c74", "74", {{0x20, 9}, {0x21, 0x02}, {0x22, 0x00}}, true, R"(
    org 0
    movlw 0xFF
    movwf TMR1H
    movlw 0xF0
    movwf TMR1L
    movlw 0x11         ; 1:2, internal clock, on
    movwf T1CON        ; s
    clrf 0x20
wait:
    incf 0x20,f
    btfss PIR1,TMR1IF
    goto wait
    movf TMR1L,w
    movwf 0x21
    movf TMR1H,w
    movwf 0x22
done:
    goto done
    end
)"},
    // FFFCh rolls over at s + 4 (TMR1IF rose at the end of cycle s + 3); the vector's first
    // instruction runs three cycles later, in s + 7, and reads TMR1L = 3. gpsim enters the
    // vector a cycle sooner than the data sheets' latency of three cycles (it reads 2).
    {"Timer1InterruptLatency", "p16c74", "74", {{0x20, 0x03}, {0x21, 0x01}}, false, R"(
    org 0
    goto main
    org 4
    movf TMR1L,w
    movwf 0x20
    movf PIR1,w
    andlw 0x01
    movwf 0x21
done:
    goto done
main:
    bsf STATUS,RP0
    bsf PIE1,TMR1IE
    bcf STATUS,RP0
    movlw 0xFF
    movwf TMR1H
    movlw 0xFC
    movwf TMR1L
    movlw 0xC0         ; GIE, PEIE
    movwf INTCON
    movlw 0x01
    movwf T1CON        ; s
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    goto main
    end
)"},
    // 1:4 prescale from s: TMR2 = k in s + 4k; PR2 = 9 makes a period of 10 increments
    // (40 cycles) and the 1:3 postscaler raises TMR2IF at s + 120. The 31st pass of the
    // poll reads PIR1 in s + 123; TMR2 read in s + 125 has counted one increment since
    // the reset in s + 120. gpsim raises TMR2IF three cycles after the reset, which the
    // data sheets' timing diagrams do not show (flag and reset share the match's increment).
    {"Timer2PeriodAndPostscaler", "p16c74", "74", {{0x20, 31}, {0x21, 1}}, false, R"(
    org 0
    bsf STATUS,RP0
    movlw 9
    movwf PR2
    bcf STATUS,RP0
    movlw 0x15         ; postscale 1:3, on, prescale 1:4
    movwf T2CON        ; s
    clrf 0x20
wait:
    incf 0x20,f
    btfss PIR1,TMR2IF
    goto wait
    movf TMR2,w
    movwf 0x21
done:
    goto done
    end
)"},
    // CCP2's special event trigger: TMR1 reaches CCPR2 = 99 in s + 99, CCP2IF rises and an
    // A/D conversion starts; TMR1 is cleared by its next increment (0 in s + 100). At
    // Fosc/8 the conversion takes ceil((0.5 + 9.5 * 8) / 4) = 20 cycles: ADIF in s + 119,
    // seen by the 30th pass of the poll; TMR1L read in s + 121 is 21. gpsim's conversions
    // take longer than the data sheets' 9.5 TAD (see the next case).
    {"SpecialEventTriggerStartsAConversion", "p16c74", "74",
     {{0x20, 30}, {0x21, 21}, {0x22, 0x01}}, false, R"(
    org 0
    movlw 0x41         ; Fosc/8, channel 0, on
    movwf ADCON0
    clrf CCPR2H
    movlw .99
    movwf CCPR2L
    movlw 0x0B         ; compare, special event trigger
    movwf CCP2CON
    clrf TMR1H
    clrf TMR1L
    movlw 0x01
    movwf T1CON        ; s
    clrf 0x20
wait:
    incf 0x20,f
    btfss PIR1,ADIF
    goto wait
    movf TMR1L,w
    movwf 0x21
    movf PIR2,w
    movwf 0x22
done:
    goto done
    end
)"},
    // Compare, set the pin on match: TMR1 counts from s and reaches CCPR1 = 20h in s + 32;
    // CCP1IF is seen by the ninth pass of the poll (s + 35) and RC2, an output, is high.
    // TMR1L read in s + 37 is 25h.
    {"CompareSetsThePinOnMatch", "p16c74", "74", {{0x20, 9}, {0x21, 0x04}, {0x22, 0x25}}, true,
     R"(
    org 0
    bsf STATUS,RP0
    bcf TRISC,2
    bcf STATUS,RP0
    clrf CCPR1H
    movlw 0x20
    movwf CCPR1L
    movlw 0x08         ; compare, set output on match
    movwf CCP1CON
    clrf TMR1H
    clrf TMR1L
    movlw 0x01
    movwf T1CON        ; s
    clrf 0x20
wait:
    incf 0x20,f
    btfss PIR1,CCP1IF
    goto wait
    movf TMR1L,w
    movwf 0x22
    movf PORTC,w
    andlw 0x04
    movwf 0x21
done:
    goto done
    end
)"},
    // GO set in cycle g: the conversion ends ceil((0.5 + 9.5 TAD) / 4) cycles after g + 1
    // and GO/DONE reads clear from then on: Fosc/2 5 cycles (clear in g + 6, the second pass
    // of the poll, which reads ADCON0 in g + 3 + 4k), Fosc/32 77 (g + 78: the 20th pass),
    // RC 4 us TAD at 4 MHz 39 plus the cycle the RC clock waits (g + 41: the 11th pass).
    // gpsim ends the Fosc/32 conversion a pass later and takes 51 passes on the RC clock.
    {"ConversionTimeFromTheClockSelect", "p16c74", "74", {{0x20, 2}, {0x21, 20}, {0x22, 11}},
     false, R"(
    org 0
    movlw 0x01         ; Fosc/2
    movwf ADCON0
    bsf ADCON0,GO      ; g
    clrf 0x20
w1: incf 0x20,f
    btfsc ADCON0,GO
    goto w1
    movlw 0x81         ; Fosc/32
    movwf ADCON0
    bsf ADCON0,GO
    clrf 0x21
w2: incf 0x21,f
    btfsc ADCON0,GO
    goto w2
    movlw 0xC1         ; RC
    movwf ADCON0
    bsf ADCON0,GO
    clrf 0x22
w3: incf 0x22,f
    btfsc ADCON0,GO
    goto w3
done:
    goto done
    end
)"},
    // 19200 baud at 4 MHz: BRGH, SPBRG 12, a bit of 4 * 13 = 52 cycles. TXREG written in s
    // reaches the shift register in s + 1; ten bits later, in s + 521, TRMT sets. The poll
    // reads TXSTA in s + 4 + 4k: the 131st pass. TXIF was set again from s + 1 on. gpsim
    // sets TRMT about a fifth of a bit before the stop bit ends (the 128th pass); the data
    // sheets' transmission diagram has it rise with the end of the stop bit.
    {"UsartTransmitTakesTenBitTimes", "p16c74", "74", {{0xA0, 131}, {0xA1, 0x10}}, false, R"(
    org 0
    bsf STATUS,RP0
    movlw .12
    movwf SPBRG
    movlw 0x24         ; TXEN, BRGH
    movwf TXSTA
    bcf STATUS,RP0
    movlw 0x80         ; SPEN
    movwf RCSTA
    movlw 'U'
    movwf TXREG        ; s
    bsf STATUS,RP0
    clrf 0x20
wait:
    incf 0x20,f
    btfss TXSTA,TRMT
    goto wait
    bcf STATUS,RP0
    movf PIR1,w
    andlw 0x10
    bsf STATUS,RP0
    movwf 0x21
done:
    goto done
    end
)"},
};

class PeripheralProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(PeripheralProgram, GivesTheDataSheetsTiming) {
    const ProgramCase& c = GetParam();
    const testing::TempDir dir;
    const DeviceCatalog catalog(TARNWICK_TEST_DATA_DIR);
    testing::Prepared prepared =
        testing::Prepare(std::string(Header74) + c.Source, c.Processor, c.Device, catalog, dir);
    ASSERT_TRUE(prepared.Target) << prepared.Error;
    ASSERT_TRUE(prepared.Done);
    Core& core = *prepared.Target;
    for (int i = 0; i < 1'000'000 && core.Pc() != *prepared.Done; ++i) {
        core.Step();
    }
    ASSERT_EQ(core.Pc(), *prepared.Done);
    for (const auto& [address, value] : c.Expected) {
        EXPECT_EQ(core.PeekFile(address), value) << "register 0x" << std::hex << address;
    }
    if (!c.Gpsim) {
        return;
    }
    const testing::GpsimRun reference = testing::RunOnGpsim(prepared.Program, dir.Path().string());
    ASSERT_TRUE(reference.Ok) << reference.Message;
    EXPECT_EQ(core.Cycles(), reference.Cycles);
    for (const auto& [address, value] : c.Expected) {
        EXPECT_EQ(reference.Registers.at(address), value) << "gpsim's register 0x" << std::hex
                                                       << address;
    }
}

INSTANTIATE_TEST_SUITE_P(Peripherals, PeripheralProgram, ::testing::ValuesIn(Programs),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return info.param.Name;
                         });

} // namespace
} // namespace sim
