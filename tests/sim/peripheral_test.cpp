// The mid-range peripherals from MPASM programs built with gpasm: TMR1, TMR2, CCP capture,
// compare and PWM, the USART, the A/D converter, the 62x comparators, SPI, the parallel slave
// port, their interrupts and wake-ups and trace probes wired to their pins. Expected values come
// from the data sheets' timing (worked out in the comments, s being the cycle of the write that
// starts the timing); where gpsim models the part the same way the run is compared with gpsim's as
// well.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "orb/core/app/device_info.h"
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
    {"SpecialEventTriggerStartsAConversion",
     "p16c74",
     "74",
     {{0x20, 30}, {0x21, 21}, {0x22, 0x01}},
     false,
     R"(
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
    // CCP2's software interrupt through PIR2 and PIE2: TMR1 reaches CCPR2 = 20h in s + 32
    // (CCP2IF rose at the end of cycle s + 31), the vector runs in s + 35 and reads TMR1L =
    // 23h. As with TMR1, gpsim enters the vector a cycle sooner than the data sheets say.
    {"Ccp2InterruptThroughPie2", "p16c74", "74", {{0x20, 0x23}, {0x21, 0x01}}, false, R"(
    org 0
    goto main
    org 4
    movf TMR1L,w
    movwf 0x20
    movf PIR2,w
    movwf 0x21
done:
    goto done
main:
    bsf STATUS,RP0
    bsf PIE2,CCP2IE
    bcf STATUS,RP0
    clrf CCPR2H
    movlw 0x20
    movwf CCPR2L
    movlw 0x0A         ; compare, interrupt only
    movwf CCP2CON
    movlw 0xC0         ; GIE, PEIE
    movwf INTCON
    clrf TMR1H
    clrf TMR1L
    movlw 0x01
    movwf T1CON        ; s
    fill 0, 0x40
    goto main
    end
)"},
    // Compare, set the pin on match: TMR1 counts from s and reaches CCPR1 = 20h in s + 32;
    // CCP1IF is seen by the ninth pass of the poll (s + 35) and RC2, an output, is high.
    // TMR1L read in s + 37 is 25h.
    {"CompareSetsThePinOnMatch",
     "p16c74",
     "74",
     {{0x20, 9}, {0x21, 0x04}, {0x22, 0x25}},
     true,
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
    {"ConversionTimeFromTheClockSelect",
     "p16c74",
     "74",
     {{0x20, 2}, {0x21, 20}, {0x22, 11}},
     false,
     R"(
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
    // SPI master at Fosc/16: eight bits of four cycles from s + 1, BF set in s + 33; the poll
    // reads SSPSTAT in s + 4 + 4k, so the ninth pass sees it. SDI is undriven: 00h comes in.
    {"SpiMasterTransferTakesEightBitTimes", "p16c74", "74", {{0xA0, 9}, {0x21, 0x00}}, true, R"(
    org 0
    bsf STATUS,RP0
    movlw 0xD7         ; SCK and SDO outputs
    movwf TRISC
    bcf STATUS,RP0
    movlw 0x21         ; SSPEN, master, Fosc/16
    movwf SSPCON
    movlw 0xA5
    movwf SSPBUF       ; s
    clrf 0x20
    bsf STATUS,RP0
wait:
    incf 0x20,f
    btfss SSPSTAT,BF
    goto wait
    bcf STATUS,RP0
    movf SSPBUF,w
    movwf 0x21
done:
    goto done
    end
)"},
    // Synchronous master with SPBRG 3: the baud rate generator ticks from s + 1 (TXSTA's write
    // in s), TXREG written in s + 3 reaches the shift register in s + 4 and its first bit
    // starts at the tick in s + 5; eight bits of four cycles later, in s + 37, TRMT sets. The
    // poll reads TXSTA in s + 7 + 4k: the ninth pass. gpsim sets TRMT by the eighth, as if the
    // word went out from the cycle TXREG was written in, without the move to the shift
    // register the data sheets give a cycle and without waiting for the clock's next edge.
    {"SynchronousTransmitStartsAtTheClocksTick", "p16c74", "74", {{0xA0, 9}}, false, R"(
    org 0
    movlw 0x80
    movwf RCSTA        ; SPEN
    bsf STATUS,RP0
    movlw 3
    movwf SPBRG
    movlw 0xB0         ; CSRC, TXEN, SYNC
    movwf TXSTA        ; s
    bcf STATUS,RP0
    movlw 0x5A
    movwf TXREG
    bsf STATUS,RP0
    clrf 0x20
wait:
    incf 0x20,f
    btfss TXSTA,TRMT
    goto wait
done:
    goto done
    end
)"},
};

class PeripheralProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(PeripheralProgram, Timing) {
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
        EXPECT_EQ(reference.Registers.at(address), value)
            << "gpsim's register 0x" << std::hex << address;
    }
}

INSTANTIATE_TEST_SUITE_P(Peripherals, PeripheralProgram, ::testing::ValuesIn(Programs),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return info.param.Name;
                         });

// A program for a 16C74 (or the device given) ready to step, with its "goto $".
struct Target {
    testing::TempDir Dir;
    DeviceCatalog Catalog{TARNWICK_TEST_DATA_DIR};
    testing::Prepared Prepared;
    Core& core() { return *Prepared.Target; }
    explicit Target(const std::string& body, const char* processor = "p16c74",
                    const char* device = "74") {
        std::string header = Header74;
        if (std::string(processor) != "p16c74") {
            header = std::string("\n    include \"") + processor +
                     ".inc\"\n    __config _WDT_OFF & _XT_OSC & _CP_OFF\n    errorlevel -302\n";
        }
        Prepared = testing::Prepare(header + body, processor, device, Catalog, Dir);
    }
};

// Steps until done says so (at most limit instructions; a sleeping core runs on in slices of
// 100 cycles); false when it never did.
bool StepUntil(Core& core, const std::function<bool()>& done, int limit = 100'000) {
    for (int i = 0; i < limit; ++i) {
        if (done()) {
            return true;
        }
        if (core.Sleeping()) {
            core.Run(100);
        } else {
            core.Step();
        }
    }
    return done();
}

// Steps a NOP sled to cycle at.
void StepTo(Core& core, std::uint64_t at) {
    while (core.Now() < at) {
        core.Step();
    }
}

TEST(Capture, StoresTmr1OnTheChosenEdgesOfTheCcpPin) {
    Target target(R"(
    org 0
    movlw 0x05         ; capture every rising edge
    movwf CCP1CON
    movlw 0x01
    movwf T1CON        ; s
    fill 0, 0x300
    end
)");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.PeekFile(0x10) == 0x01; }));
    const std::uint64_t s = core.Now() - 1;
    StepTo(core, s + 100);
    core.SetPin(2, 2, true); // TMR1 has counted 100 cycles
    EXPECT_EQ(core.PeekFile(0x15) | core.PeekFile(0x16) << 8, 100);
    EXPECT_EQ(core.PeekFile(Pir1) & 0x04, 0x04);
    // Every fourth rising edge: the third leaves CCPR1 alone, the fourth captures.
    core.PokeFile(Pir1, 0);
    core.PokeFile(0x17, 0x06);
    for (int edge = 1; edge <= 4; ++edge) {
        StepTo(core, s + 200 + 10 * edge);
        core.SetPin(2, 2, false);
        core.SetPin(2, 2, true);
        EXPECT_EQ(core.PeekFile(Pir1) & 0x04, edge == 4 ? 0x04 : 0) << "edge " << edge;
    }
    EXPECT_EQ(core.PeekFile(0x15), 240);
    // Every falling edge.
    core.PokeFile(0x17, 0x04);
    StepTo(core, s + 250);
    core.SetPin(2, 2, false);
    EXPECT_EQ(core.PeekFile(0x15), 250);
}

TEST(Timer1, CountsT1ckiRisingEdgesAfterAFallingOne) {
    Target target(R"(
    org 0
    movlw 0xFF
    movwf TMR1H
    movlw 0xFD
    movwf TMR1L
    movlw 0x03         ; external clock, synchronised, on
    movwf T1CON
    fill 0, 0x100
    end
)");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.PeekFile(0x10) == 0x03; }));
    StepTo(core, 100); // the instruction clock does not count
    EXPECT_EQ(core.PeekFile(0x0E), 0xFD);
    core.SetPin(2, 0, true); // no falling edge seen since the counter was enabled
    EXPECT_EQ(core.PeekFile(0x0E), 0xFD);
    for (std::uint8_t expected : {0xFE, 0xFF, 0x00}) {
        core.SetPin(2, 0, false);
        core.SetPin(2, 0, true);
        EXPECT_EQ(core.PeekFile(0x0E), expected);
    }
    EXPECT_EQ(core.PeekFile(Pir1) & 0x01, 0x01);
}

// Asleep the instruction clock stops: an unsynchronised external clock still counts and its
// overflow wakes the part; a synchronised one does not count.
TEST(Timer1, AsynchronousCounterWakesFromSleep) {
    for (const bool async : {true, false}) {
        Target target(std::string(R"(
    org 0
    bsf STATUS,RP0
    bsf PIE1,TMR1IE
    bcf STATUS,RP0
    movlw 0xFF
    movwf TMR1H
    movwf TMR1L
    bsf INTCON,PEIE
    movlw )") + (async ? "0x07" : "0x03") +
                      R"(
    movwf T1CON
    sleep
    movf TMR1L,w
    movwf 0x20
done:
    goto done
    end
)");
        ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
        Core& core = target.core();
        ASSERT_TRUE(StepUntil(core, [&] { return core.Sleeping(); }));
        core.SetPin(2, 0, true);
        core.SetPin(2, 0, false);
        core.SetPin(2, 0, true);
        core.Run(1000);
        EXPECT_EQ(core.Sleeping(), !async) << "async " << async;
        if (async) {
            ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == *target.Prepared.Done; }));
            EXPECT_EQ(core.PeekFile(0x20), 0x00);
        }
    }
}

// With T1OSCEN the counter runs on the 32.768 kHz crystal: 8000h counts to the overflow in a
// second, 1,000,000 instruction cycles at 4 MHz (to within a crystal period).
TEST(Timer1, OscillatorOverflowsOnceASecondFromHalfway) {
    Target target(R"(
    org 0
    movlw 0x80
    movwf TMR1H
    clrf TMR1L
    movlw 0x0F         ; oscillator, not synchronised, external clock, on
    movwf T1CON        ; s
wait:
    btfss PIR1,TMR1IF
    goto wait
done:
    goto done
    end
)");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.PeekFile(0x10) == 0x0F; }));
    const std::uint64_t s = core.Now() - 1;
    core.SetBreakpoint(*target.Prepared.Done, true);
    EXPECT_EQ(core.Run(3'000'000), StopReason::Breakpoint);
    // The poll takes three cycles, the skip and the GOTO four more.
    const double elapsed = static_cast<double>(core.Now() - s);
    EXPECT_NEAR(elapsed, 1'000'000.0 + 5, 31.0);
}

// PR2 0Fh: a 16-cycle period; duty 0000001010b = 10 oscillator periods, so RC2 reads high in
// the first three cycles of each period (4 * 2 < 10 <= 4 * 3). A new CCPR1L waits for the
// next period start, when CCPR1H takes it.
TEST(Pwm, DutyCycleOfEachPeriodLatchedAtItsStart) {
    Target target(R"(
    org 0
    bsf STATUS,RP0
    bcf TRISC,2
    movlw 0x0F
    movwf PR2
    bcf STATUS,RP0
    movlw 0x02
    movwf CCPR1L
    movlw 0x2C         ; PWM, DC1B = 10
    movwf CCP1CON
    movlw 0x04
    movwf T2CON        ; s
    fill 0, 0x200
    end
)");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.PeekFile(0x12) == 0x04; }));
    const std::uint64_t s = core.Now() - 1;
    auto highCycles = [&](std::uint64_t from, std::uint64_t count = 16) {
        std::vector<std::uint64_t> high;
        for (std::uint64_t at = from; at < from + count; ++at) {
            StepTo(core, at);
            if (core.PeekFile(PortC) & 0x04) {
                high.push_back(at - from);
            }
        }
        return high;
    };
    EXPECT_EQ(core.PeekFile(PortC) & 0x04, 0); // low until the first period starts
    EXPECT_EQ(highCycles(s + 16), (std::vector<std::uint64_t>{0, 1, 2}));
    StepTo(core, s + 36);
    core.PokeFile(0x15, 0x08); // duty 0000100010b = 34: nine cycles from the next period
    EXPECT_EQ(core.PeekFile(0x16), 0x02);
    EXPECT_EQ(highCycles(s + 36, 12).size(), 0u); // the rest of this period stays low
    StepTo(core, s + 48);
    EXPECT_EQ(core.PeekFile(0x16), 0x08);
    EXPECT_EQ(highCycles(s + 48).size(), 9u);
}

constexpr const char* Receiver = R"(
    org 0
    bsf STATUS,RP0
    movlw .12          ; 19200 baud at 4 MHz with BRGH: a bit is 52 cycles
    movwf SPBRG
    movlw 0x04
    movwf TXSTA
    bcf STATUS,RP0
    movlw RECEIVE      ; SPEN, CREN (and RX9)
    movwf RCSTA
    fill 0, 0x800
    end
)";

std::string ReceiverFor(const char* rcsta) {
    std::string source = Receiver;
    source.replace(source.find("RECEIVE"), 7, rcsta);
    return source;
}

// A character that starts in cycle r is in RCREG once its stop bit is sampled, in the middle
// of the tenth bit: r + 9.5 * 52 = r + 494. The FIFO holds two; the third is lost with OERR,
// which only clearing CREN clears.
TEST(UsartReceive, StopBitSampleTwoDeepFifoAndOverrun) {
    Target target(ReceiverFor("0x90"));
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.PeekFile(0x18) == 0x90; }));
    const std::uint64_t r = core.Now();
    for (std::uint16_t c : {'A', 'B', 'C'}) {
        core.Peripherals().SerialInput({c, false}, r);
    }
    ASSERT_TRUE(StepUntil(core, [&] { return (core.PeekFile(Pir1) & 0x20) != 0; }));
    EXPECT_EQ(core.Now(), r + 494);
    EXPECT_EQ(core.PeekFile(0x1A), 'A');
    StepTo(core, r + 2 * 520 + 494);
    EXPECT_EQ(core.PeekFile(0x18) & 0x02, 0x02); // OERR
    EXPECT_EQ(core.PeekFile(0x1A), 'A');
    core.PokeFile(0x18, 0x80); // CREN cleared
    EXPECT_EQ(core.PeekFile(0x18) & 0x02, 0);
    EXPECT_EQ(core.PeekFile(Pir1) & 0x20, 0x20); // 'A' and 'B' still to be read
}

// Nine bits take eleven bit times (the sample in r + 10.5 * 52); RX9D and FERR describe the
// character RCREG gives next.
TEST(UsartReceive, NinthBitAndFramingError) {
    Target target(ReceiverFor("0xD0"));
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.PeekFile(0x18) == 0xD0; }));
    const std::uint64_t r = core.Now();
    core.Peripherals().SerialInput({0x1A5, true}, r);
    ASSERT_TRUE(StepUntil(core, [&] { return (core.PeekFile(Pir1) & 0x20) != 0; }));
    EXPECT_EQ(core.Now(), r + 546);
    EXPECT_EQ(core.PeekFile(0x1A), 0xA5);
    EXPECT_EQ(core.PeekFile(0x18) & 0x05, 0x05); // FERR, RX9D
}

// An echo program: the bytes come back, each leaving when the one before has gone.
TEST(UsartTransmit, EchoedBytesAreHandedOutAtTheirStopBits) {
    Target target(R"(
    org 0
    bsf STATUS,RP0
    movlw .12
    movwf SPBRG
    movlw 0x24         ; TXEN, BRGH
    movwf TXSTA
    bcf STATUS,RP0
    movlw 0x90
    movwf RCSTA
loop:
    btfss PIR1,RCIF
    goto loop
    movf RCREG,w
    movwf TXREG
    goto loop
    end
)");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.PeekFile(0x18) == 0x90; }));
    const std::uint64_t r = core.Now();
    for (std::uint16_t c : {'h', 'i', '!'}) {
        core.Peripherals().SerialInput({c, false}, r);
    }
    core.Run(3 * 520 + 1000);
    std::vector<std::uint16_t> sent;
    core.Peripherals().TakeSerialOutput(sent);
    EXPECT_EQ(sent, (std::vector<std::uint16_t>{'h', 'i', '!'}));
}

// Mode 100 (two independent comparators: RA0 against RA3, RA1 against RA2) and mode 010 (RA0
// and RA1 against the reference: low range VDD * 6 / 24 = 1.25 V, high range VDD / 4 +
// VDD * 6 / 32 = 2.1875 V). The comparator inputs read 0 through PORTA.
TEST(Comparators, OutputsFollowTheInputsAndTheReference) {
    Target target(R"(
    org 0
    movlw 0x04
    movwf CMCON
done:
    goto done
    end
)",
                  "p16c620", "620");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    const std::uint16_t cmcon = 0x1F;
    const std::uint16_t vrcon = 0x9F;
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == *target.Prepared.Done; }));
    core.SetAnalogPin(0, 3, 2.0);
    core.SetAnalogPin(0, 0, 1.0);
    EXPECT_EQ(core.PeekFile(cmcon) & 0xC0, 0x40);
    EXPECT_EQ(core.PeekFile(Pir1) & 0x40, 0x40); // CMIF
    EXPECT_EQ(core.PeekFile(0x05) & 0x0F, 0);    // RA3 is 2 V, yet reads 0
    core.SetAnalogPin(0, 2, 3.0);                // RA2 above RA1 (0 V): C2OUT
    EXPECT_EQ(core.PeekFile(cmcon) & 0xC0, 0xC0);

    core.PokeFile(cmcon, 0x02);
    core.PokeFile(vrcon, 0xA6); // VREN, low range, VR = 6: 1.25 V
    core.SetAnalogPin(0, 1, 1.5);
    EXPECT_EQ(core.PeekFile(cmcon) & 0xC0, 0x40); // RA0 1.0 V below, RA1 1.5 V above
    core.PokeFile(vrcon, 0x86);                   // high range: 2.1875 V
    EXPECT_EQ(core.PeekFile(cmcon) & 0xC0, 0xC0);
    core.SetAnalogPin(0, 0, 2.3);
    EXPECT_EQ(core.PeekFile(cmcon) & 0xC0, 0x80);
}

TEST(Comparators, ChangeWakesFromSleep) {
    Target target(R"(
    org 0
    bsf STATUS,RP0
    bsf PIE1,CMIE
    bcf STATUS,RP0
    bsf INTCON,PEIE
    movlw 0x04
    movwf CMCON
    movf CMCON,w
    bcf PIR1,CMIF
    sleep
    movf CMCON,w
    movwf 0x20
done:
    goto done
    end
)",
                  "p16c620", "620");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.Sleeping(); }));
    core.Run(1000);
    EXPECT_TRUE(core.Sleeping());
    core.SetAnalogPin(0, 3, 4.0); // C1: RA3 above RA0
    core.Run(1000);
    EXPECT_FALSE(core.Sleeping());
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == *target.Prepared.Done; }));
    EXPECT_EQ(core.PeekFile(0x20), 0x44);
}

// Mode 100 keeps RA0 connected to C1's VIN- when TRISA makes it an output: the pin's own level
// is the input from the cycle after the write of TRISA or PORTA. The outside holds RA0 at 5 V
// and RA3 at 2.5 V (C1OUT low); TRISA's write in cycle t drives RA0 low (C1OUT high from
// t + 1), and PORTA's write in cycle w drives it high again: CMIF rose in w, so the vector's
// first instruction runs in w + 4, as for any peripheral flag.
TEST(Comparators, FollowAnInputPinTheProgramDrives) {
    Target target(R"(
    org 0
    goto main
    org 4
    movf CMCON,w
    movwf 0x22
done:
    goto done
main:
    movlw 0x04
    movwf CMCON
    movf CMCON,w
    movwf 0x20
    bsf STATUS,RP0
    bsf PIE1,CMIE
    bcf TRISA,0        ; t
    bcf STATUS,RP0
    movf CMCON,w
    movwf 0x21
    bcf PIR1,CMIF
    movlw 0xC0         ; GIE, PEIE
    movwf INTCON
    bsf PORTA,0        ; w
    nop
    nop
    nop
    nop
    goto $
    end
)",
                  "p16c620", "620");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    core.SetAnalogPin(0, 0, 5.0);
    core.SetAnalogPin(0, 3, 2.5);
    const std::uint16_t write = 20; // bsf PORTA,0
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == write; }));
    const std::uint64_t w = core.Now();
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == 4; }));
    EXPECT_EQ(core.Now(), w + 4);
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == *target.Prepared.Done; }));
    EXPECT_EQ(core.PeekFile(0x20) & 0xC0, 0x00);
    EXPECT_EQ(core.PeekFile(0x21) & 0xC0, 0x40);
    EXPECT_EQ(core.PeekFile(0x22) & 0xC0, 0x00);
}

// SPI master at Fosc/4: eight bits in eight cycles after the write's, so BF and SSPIF rise in
// s + 9 and SSPBUF holds the other side's byte; a write during the transfer is a collision.
TEST(Spi, MasterTransferTimeCollisionAndSlaveOverflow) {
    Target target(R"(
    org 0
    movlw 0x20         ; SSPEN, master, Fosc/4
    movwf SSPCON
    movlw 0xA5
    movwf SSPBUF       ; s
    movlw 0x11
    movwf SSPBUF       ; s + 2: collides
    fill 0, 0x40
    end
)");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    core.Peripherals().SpiInput(0x3C, 0);
    ASSERT_TRUE(StepUntil(core, [&] { return core.PeekFile(0x13) == 0xA5; }));
    const std::uint64_t s = core.Now() - 1;
    ASSERT_TRUE(StepUntil(core, [&] { return (core.PeekFile(Pir1) & 0x08) != 0; }));
    EXPECT_EQ(core.Now(), s + 9);
    EXPECT_EQ(core.PeekFile(0x94) & 0x01, 0x01); // BF
    EXPECT_EQ(core.PeekFile(0x13), 0x3C);
    EXPECT_EQ(core.PeekFile(0x14) & 0x80, 0x80); // WCOL
    std::vector<std::uint8_t> sent;
    core.Peripherals().TakeSpiOutput(sent);
    EXPECT_EQ(sent, std::vector<std::uint8_t>{0xA5});

    core.PokeFile(0x14, 0x25);                                             // slave without /SS
    core.Peripherals().Read(PeripheralRegister::SspBuf, core.Now(), true); // BF clear
    core.Peripherals().SpiInput(0x5A, core.Now());
    EXPECT_EQ(core.PeekFile(0x13), 0x5A);
    core.Peripherals().SpiInput(0x77, core.Now());
    EXPECT_EQ(core.PeekFile(0x13), 0x5A);
    EXPECT_EQ(core.PeekFile(0x14) & 0x40, 0x40); // SSPOV
}

// SPI master on TMR2 (SSPM 0011): every TMR2 match is an SCK edge, PR2 + 1 cycles apart at a
// 1:1 prescale, sixteen to a byte, BF and SSPIF with the sixteenth. A PR2 written during the
// transfer spaces the edges still to come by its own period.
TEST(Spi, MasterOnTmr2FollowsAPeriodWrittenDuringTheTransfer) {
    std::string source = R"(
    org 0
    bsf STATUS,RP0
    bcf TRISC,3        ; SCK an output
    movlw 0x40         ; CKE: SCK leaves its idle level at each bit's middle edge
    movwf SSPSTAT
    movlw 3
    movwf PR2          ; a match every 4 cycles
    bcf STATUS,RP0
    movlw 0x04         ; TMR2 on, 1:1
    movwf T2CON
    movlw 0x23         ; SSPEN, master, TMR2 / 2
    movwf SSPCON
    movlw 0xA5
    movwf SSPBUF
)";
    for (int i = 0; i < 30; ++i) {
        source += "    nop\n";
    }
    source += R"(    bsf STATUS,RP0
    movlw 7
    movwf PR2          ; from here a match every 8 cycles
    bcf STATUS,RP0
wait:
    goto wait
    end
)";
    Target target(source);
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    const std::uint16_t periodWrite = 14 + 30 + 2; // movwf PR2
    const auto sck = [&] { return (core.PeekFile(0x07) >> 3) & 1; };
    std::vector<std::uint64_t> edges;
    std::uint64_t written = 0;
    int level = sck();
    ASSERT_TRUE(StepUntil(core, [&] {
        if (core.Pc() == periodWrite + 1 && written == 0) {
            written = core.Now();
        }
        if (sck() != level) {
            level = sck();
            edges.push_back(core.Now());
        }
        return (core.PeekFile(Pir1) & 0x08) != 0;
    }));
    ASSERT_EQ(edges.size(), 16u);
    EXPECT_EQ(core.Now(), edges.back()); // SSPIF with the last edge
    EXPECT_EQ(core.PeekFile(0x94) & 0x01, 0x01);
    ASSERT_GT(written, edges.front());
    ASSERT_LT(written, edges[14]);
    for (std::size_t k = 1; k < edges.size(); ++k) {
        if (edges[k] <= written) {
            EXPECT_EQ(edges[k] - edges[k - 1], 4u) << k;
        } else if (edges[k - 1] > written) {
            EXPECT_EQ(edges[k] - edges[k - 1], 8u) << k;
        }
    }
}

TEST(ParallelSlavePort, OutsideWritesAndReadsWithTheirFlags) {
    Target target(R"(
    org 0
    bsf STATUS,RP0
    movlw 0x06         ; port A and E digital
    movwf ADCON1
    movlw 0x17         ; PSPMODE, RE0-RE2 inputs
    movwf TRISE
wait:
    btfss TRISE,IBF
    goto wait
    bcf STATUS,RP0
    movf PORTD,w
    movwf 0x20
    movwf PORTD
done:
    goto done
    end
)");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    const std::uint16_t trise = 0x89;
    core.Run(100);
    core.Peripherals().ParallelWrite(0x42, core.Now());
    EXPECT_EQ(core.PeekFile(Pir1) & 0x80, 0x80);
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == *target.Prepared.Done; }));
    EXPECT_EQ(core.PeekFile(0x20), 0x42);
    EXPECT_EQ(core.PeekFile(trise) & 0xF0, 0x50); // IBF clear, OBF set, PSPMODE
    core.PokeFile(Pir1, 0);
    core.Peripherals().ParallelRead(core.Now());
    EXPECT_EQ(core.PeekFile(trise) & 0x40, 0);
    EXPECT_EQ(core.PeekFile(Pir1) & 0x80, 0x80);
    core.Peripherals().ParallelWrite(1, core.Now());
    core.Peripherals().ParallelWrite(2, core.Now());
    EXPECT_EQ(core.PeekFile(trise) & 0x20, 0x20); // IBOV
}

// The 16C71 keeps ADIF in ADCON0 and enables it with INTCON bit 6. On the RC clock the
// conversion goes on asleep and wakes the part: 2.5 V of 5 V is 128. With RA3 the
// reference (ADCON1 = 1) at 4 V, 2.5 V is 160; a pin driven high converts as VDD (FFh).
TEST(AdConverter, RcConversionWakesA16c71AndTheReferencePin) {
    Target target(R"(
    org 0
    movlw 0xC1         ; RC clock, channel 0, on
    movwf ADCON0
    bsf INTCON,ADIE
    bsf ADCON0,GO
    sleep
    movf ADRES,w
    movwf 0x20
    movf ADCON0,w
    movwf 0x21
    bsf STATUS,RP0
    movlw 0x01
    movwf ADCON1
    bcf STATUS,RP0
    bsf ADCON0,GO
wait:
    btfsc ADCON0,GO
    goto wait
    movf ADRES,w
    movwf 0x22
    movf PORTA,w
    movwf 0x23
    bsf STATUS,RP0
    clrf ADCON1
    bcf STATUS,RP0
    movlw 0xC9         ; channel 1
    movwf ADCON0
    bsf ADCON0,GO
wait1:
    btfsc ADCON0,GO
    goto wait1
    movf ADRES,w
    movwf 0x24
done:
    goto done
    end
)",
                  "p16c71", "71");
    ASSERT_TRUE(target.Prepared.Target) << target.Prepared.Error;
    Core& core = target.core();
    core.SetAnalogPin(0, 0, 2.5);
    core.SetAnalogPin(0, 3, 4.0);
    core.SetPin(0, 1, true); // a digital high is VDD at the converter
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == *target.Prepared.Done; }));
    EXPECT_EQ(core.PeekFile(0x20), 128);
    EXPECT_EQ(core.PeekFile(0x21), 0xC3); // ADIF set, GO clear
    EXPECT_EQ(core.PeekFile(0x22), 160);
    EXPECT_EQ(core.PeekFile(0x23) & 0x0F, 0); // RA0 (2.5 V, a high level) is analog
    EXPECT_EQ(core.PeekFile(0x24), 255);
}

// DEVICE.TBL can be edited: a part that lists some of a unit's registers gets the unit, and
// every listed register can be read and written.
// Trace probes wired to port pins: every trace record holds the pin's level in its cycle,
// whether the program drives the pin (from the cycle after the write), the outside does (from
// the cycle of the change) or a module does (PWM, the USART's TX line).

// The level of probe bit in every trace record up to the current cycle.
std::vector<bool> ProbeLevels(const Core& core, int bit) {
    std::vector<bool> levels;
    for (std::uint64_t cycle = 0; cycle < core.Cycles(); ++cycle) {
        levels.push_back((core.TraceAt(cycle).Probes >> bit) & 1u);
    }
    return levels;
}

// what in text replaced by value as a decimal literal.
std::string Replace(std::string text, const std::string& what, unsigned value) {
    text.replace(text.find(what), what.size(), "." + std::to_string(value));
    return text;
}

// CCP1 in PWM mode on RC2; the loop after it mixes one- and two-cycle instructions so that
// edges fall inside two-cycle instructions too. T2CON is written in cycle 10.
constexpr const char* PwmSource = R"(
    org 0
    bsf STATUS,RP0
    bcf TRISC,2
    movlw PERIOD
    movwf PR2
    bcf STATUS,RP0
    movlw DUTY_HIGH
    movwf CCPR1L
    movlw CONTROL
    movwf CCP1CON
    movlw PRESCALE
    movwf T2CON        ; cycle 10
loop:
    incf 0x20,f
    btfsc 0x20,0
    goto loop
    nop
    goto loop
    end
)";

struct PwmCase {
    const char* Name;
    unsigned Pr2;
    unsigned T2con; // TMR2 on with its prescale bits
    unsigned Prescale;
    unsigned Duty; // the 10-bit duty cycle, CCPR1L:DC1B
};

// Period = (PR2 + 1) * 4 * Tosc * prescale, (PR2 + 1) * prescale instruction cycles;
// duty = DC * Tosc * prescale, DC * prescale / 4 cycles: the pin is high in the records of
// the first ceil(DC * prescale / 4) cycles of each period, in all of them when that reaches
// the period, in none for a duty cycle of 0.
const PwmCase PwmCases[] = {
    {"Prescale1HalfCycleDuty", 0x3F, 0x04, 1, 102}, // 64 cycles, 25.5 high
    {"Prescale4", 0x0F, 0x05, 4, 42},               // 64 cycles, 42 high
    {"Prescale16", 0x03, 0x06, 16, 7},              // 64 cycles, 28 high
    {"DutyBeyondThePeriod", 0x0F, 0x04, 1, 0x3FF},  // 16 cycles, always high
    {"ZeroDuty", 0x0F, 0x04, 1, 0},                 // always low
};

class PwmProbe : public ::testing::TestWithParam<PwmCase> {};

TEST_P(PwmProbe, RecordsThePeriodAndDutyCycleOfTheCcpPin) {
    const PwmCase& c = GetParam();
    std::string source = Replace(PwmSource, "PERIOD", c.Pr2);
    source = Replace(source, "DUTY_HIGH", c.Duty >> 2);
    source = Replace(source, "CONTROL", 0x0C | (c.Duty & 3) << 4);
    source = Replace(source, "PRESCALE", c.T2con);
    Target program(source);
    ASSERT_TRUE(program.Prepared.Target) << program.Prepared.Error;
    Core& core = program.core();
    core.SetProbes(0xA5);
    core.WireProbes({{0, 2, 2}}); // probe 0 on RC2
    core.Run(1000);

    const std::uint64_t period = (c.Pr2 + 1u) * c.Prescale;
    const std::uint64_t high = std::min<std::uint64_t>((c.Duty * c.Prescale + 3) / 4, period);
    // TMR2 switched on in cycle 10 resets after PR2 + 1 increments: the first period starts
    // then; the pin is low before it.
    const std::uint64_t first = 10 + period;
    const std::vector<bool> levels = ProbeLevels(core, 0);
    ASSERT_GT(levels.size(), first + 4 * period);
    for (std::uint64_t cycle = 0; cycle < levels.size(); ++cycle) {
        const bool expected = cycle >= first && (cycle - first) % period < high;
        ASSERT_EQ(levels[cycle], expected) << "cycle " << cycle;
    }
    for (std::uint64_t cycle = 0; cycle < levels.size(); ++cycle) {
        ASSERT_EQ(core.TraceAt(cycle).Probes & 0xFE, 0xA4) << "the other probes keep their input";
    }
}

INSTANTIATE_TEST_SUITE_P(Probes, PwmProbe, ::testing::ValuesIn(PwmCases),
                         [](const ::testing::TestParamInfo<PwmCase>& info) {
                             return info.param.Name;
                         });

// A pin the program drives shows a write in cycle n from cycle n + 1; an input shows the
// outside level from the cycle it changes in; a pin the part lacks reads low.
TEST(PinProbe, FollowsTheLatchTheDirectionAndTheOutside) {
    Target program(R"(
    org 0
    bsf STATUS,RP0     ; 0
    bcf TRISB,1        ; 1: RB1 an output (latch low) from 2
    bcf STATUS,RP0     ; 2
    bsf PORTB,1        ; 3: high from 4
    nop                ; 4
    goto $+1           ; 5-6
    bcf PORTB,1        ; 7: low from 8
    bsf PORTB,1        ; 8: high from 9
    goto $             ; 9-
    end
)");
    ASSERT_TRUE(program.Prepared.Target) << program.Prepared.Error;
    Core& core = program.core();
    core.SetPin(1, 1, true); // RB1 driven high from outside while it is an input
    core.WireProbes({{1, 1, 1}, {2, 1, 5}, {3, 4, 7}});
    core.Run(5);
    ASSERT_EQ(core.Cycles(), 5u);
    core.SetPin(1, 5, true);
    core.Run(10);
    core.SetPin(1, 5, false);
    const std::uint64_t fell = core.Cycles();
    core.Run(4);

    const std::vector<bool> latch = ProbeLevels(core, 1);
    const std::vector<bool> expected{true, true, false, false, true, true, true, true, false, true};
    EXPECT_EQ(std::vector<bool>(latch.begin(), latch.begin() + 10), expected);
    EXPECT_TRUE(latch.back());
    const std::vector<bool> input = ProbeLevels(core, 2);
    for (std::uint64_t cycle = 0; cycle < input.size(); ++cycle) {
        EXPECT_EQ(input[cycle], cycle >= 5 && cycle < fell) << "cycle " << cycle;
    }
    const std::vector<bool> missing = ProbeLevels(core, 3);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), true), 0);
}

// BRGH with SPBRG 0: a bit is 4 cycles. TXREG written in cycle w moves to the shift register
// in w + 1, where the start bit begins; 55h then goes out LSB first, then the stop bit.
TEST(PinProbe, RecordsEveryBitOfTheUsartsTransmitLine) {
    Target program(R"(
    org 0
    bsf STATUS,RP0     ; 0
    clrf SPBRG         ; 1
    movlw 0x24         ; 2: TXEN, BRGH
    movwf TXSTA        ; 3
    bcf STATUS,RP0     ; 4
    movlw 0x80         ; 5
    movwf RCSTA        ; 6: SPEN
    movlw 0x55         ; 7
    movwf TXREG        ; 8
    goto $             ; 9-
    end
)");
    ASSERT_TRUE(program.Prepared.Target) << program.Prepared.Error;
    Core& core = program.core();
    core.WireProbes({{6, 2, 6}});
    core.Run(80);
    const std::vector<bool> levels = ProbeLevels(core, 6);
    const std::uint64_t start = 9;
    const std::vector<bool> frame{false, true, false, true, false, true, false, true, false, true};
    for (std::uint64_t cycle = 0; cycle < levels.size(); ++cycle) {
        const std::uint64_t bit = cycle >= start ? (cycle - start) / 4 : frame.size();
        // Before SPEN the pin is an input nobody drives; the idle line is high.
        const bool expected = cycle < 7 ? false : bit < frame.size() ? frame[bit] : true;
        ASSERT_EQ(levels[cycle], expected) << "cycle " << cycle;
    }
}

// The SPI master drives SCK (RC3) and SDO (RC5) where TRISC makes them outputs. SSPBUF
// written in cycle s starts the transfer in s + 1: at Fosc/16 a bit is four cycles, SDO carries
// it (MSB first) for all four and SCK leaves its idle level (CKP) for the first two with CKE
// clear, the last two with CKE set. The program's own reads of PORTC in s + 1, s + 3 and s + 5
// see the pins as the probes record them.
struct SpiClockCase {
    const char* Name;
    unsigned Sspcon; // SSPEN, CKP, Fosc/16
    unsigned Sspstat;
    const char* BitClock; // SCK in the four cycles of each bit
};

const SpiClockCase SpiClockCases[] = {
    {"IdleLowCkeClear", 0x21, 0x00, "HHLL"},
    {"IdleLowCkeSet", 0x21, 0x40, "LLHH"},
    {"IdleHighCkeClear", 0x31, 0x00, "LLHH"},
    {"IdleHighCkeSet", 0x31, 0x40, "HHLL"},
};

class SpiPins : public ::testing::TestWithParam<SpiClockCase> {};

TEST_P(SpiPins, MasterDrivesTheClockAndTheDataOut) {
    const SpiClockCase& c = GetParam();
    std::string source = R"(
    org 0
    bsf STATUS,RP0     ; 0
    movlw 0xD7         ; 1: RC3 and RC5 outputs
    movwf TRISC        ; 2
    movlw SSPSTAT_VALUE ; 3
    movwf SSPSTAT      ; 4
    bcf STATUS,RP0     ; 5
    movlw SSPCON_VALUE ; 6
    movwf SSPCON       ; 7
    movlw 0xA5         ; 8
    movwf SSPBUF       ; 9: s
    movf PORTC,w       ; 10
    movwf 0x20         ; 11
    movf PORTC,w       ; 12
    movwf 0x21         ; 13
    movf PORTC,w       ; 14
    movwf 0x22         ; 15
    goto $
    end
)";
    source = Replace(source, "SSPSTAT_VALUE", c.Sspstat);
    source = Replace(source, "SSPCON_VALUE", c.Sspcon);
    Target program(source);
    ASSERT_TRUE(program.Prepared.Target) << program.Prepared.Error;
    Core& core = program.core();
    core.WireProbes({{0, 2, 3}, {1, 2, 5}});
    core.SetPin(2, 4, true); // SDI high from the outside
    const std::uint64_t s = 9;
    // Bit 3 is sampled at the clock edge in the middle of its time, in s + 15: a change of
    // SDI in that cycle is seen from bit 4 on.
    StepTo(core, s + 1 + 3 * 4 + 2);
    core.SetPin(2, 4, false);
    core.Run(60);

    const bool idle = c.Sspcon & 0x10;
    const std::vector<bool> sck = ProbeLevels(core, 0);
    const std::vector<bool> sdo = ProbeLevels(core, 1);
    ASSERT_GT(sck.size(), s + 40);
    for (std::uint64_t cycle = s + 1; cycle < s + 40; ++cycle) {
        const std::uint64_t bit = (cycle - s - 1) / 4;
        const bool clock = bit < 8 ? c.BitClock[(cycle - s - 1) % 4] == 'H' : idle;
        // After the transfer SDO carries bit 7 of the byte shifted in.
        const bool data = bit < 8 ? (0xA5 >> (7 - bit)) & 1 : true;
        EXPECT_EQ(sck[cycle], clock) << "SCK in cycle s + " << cycle - s;
        EXPECT_EQ(sdo[cycle], data) << "SDO in cycle s + " << cycle - s;
    }
    EXPECT_FALSE(sdo[s]) << "SDO carries nothing before the first write";
    EXPECT_EQ(sck[s], idle);
    const auto portC = [&](std::uint64_t cycle) {
        return static_cast<unsigned>((sck[cycle] ? 0x08 : 0) | (sdo[cycle] ? 0x20 : 0));
    };
    EXPECT_EQ(core.PeekFile(0x20) & 0x28u, portC(s + 1));
    EXPECT_EQ(core.PeekFile(0x21) & 0x28u, portC(s + 3));
    EXPECT_EQ(core.PeekFile(0x22) & 0x28u, portC(s + 5));
    EXPECT_EQ(core.PeekFile(0x13), 0xF0); // SDI high for bits 7-4 of the byte, low after
}

INSTANTIATE_TEST_SUITE_P(Ssp, SpiPins, ::testing::ValuesIn(SpiClockCases),
                         [](const ::testing::TestParamInfo<SpiClockCase>& info) {
                             return info.param.Name;
                         });

// With TRISC's bits set the pins stay inputs: a read sees the outside, not the module.
TEST(SpiPins, InputPinsAreNotDriven) {
    Target program(R"(
    org 0
    movlw 0x20         ; SSPEN, master, Fosc/4
    movwf SSPCON
    movlw 0xFF
    movwf SSPBUF
    movf PORTC,w
    movwf 0x20
    goto $
    end
)");
    ASSERT_TRUE(program.Prepared.Target) << program.Prepared.Error;
    Core& core = program.core();
    core.Run(20);
    EXPECT_EQ(core.PeekFile(0x20) & 0x28, 0);
}

// Synchronous master transmission with SPBRG 3: a bit every four cycles. The baud rate
// generator leaves reset with the write of TXSTA that sets TXEN (cycle 6), ticking from cycle 7;
// TXREG written in cycle 9 moves to the shift register in 10 (TXIF) and its first bit goes out
// at the next tick, 11. CK is high in the first two cycles of each bit, DT carries the bits LSB
// first; the second byte, written while the first goes out, follows it without a gap and TXIF
// rises again when it moves to the shift register in 11 + 32.
TEST(UsartSynchronous, MasterTransmitsOnTheBaudRateGeneratorsTicks) {
    Target program(R"(
    org 0
    movlw 0x80         ; 0
    movwf RCSTA        ; 1: SPEN
    bsf STATUS,RP0     ; 2
    movlw 3            ; 3
    movwf SPBRG        ; 4
    movlw 0xB0         ; 5: CSRC, TXEN, SYNC
    movwf TXSTA        ; 6
    bcf STATUS,RP0     ; 7
    movlw 0x5A         ; 8
    movwf TXREG        ; 9
    movlw 0xC3         ; 10
    movwf TXREG        ; 11
    fill 0, 0x80       ; 12-
    end
)");
    ASSERT_TRUE(program.Prepared.Target) << program.Prepared.Error;
    Core& core = program.core();
    core.WireProbes({{0, 2, 6}, {1, 2, 7}});
    StepTo(core, 12);
    EXPECT_EQ(core.PeekFile(Pir1) & 0x10, 0); // the second byte waits in TXREG
    EXPECT_EQ(core.PeekFile(0x98) & 0x02, 0); // TRMT: the shift register is full
    ASSERT_TRUE(StepUntil(core, [&] { return (core.PeekFile(Pir1) & 0x10) != 0; }));
    EXPECT_EQ(core.Now(), 11u + 32);
    core.Run(100);
    EXPECT_EQ(core.PeekFile(0x98) & 0x02, 0x02);
    std::vector<std::uint16_t> sent;
    core.Peripherals().TakeSerialOutput(sent);
    EXPECT_EQ(sent, (std::vector<std::uint16_t>{0x5A, 0xC3}));

    const std::vector<bool> ck = ProbeLevels(core, 0);
    const std::vector<bool> dt = ProbeLevels(core, 1);
    const std::uint16_t words = 0xC3 << 8 | 0x5A;
    for (std::uint64_t cycle = 7; cycle < 11 + 64 + 8; ++cycle) {
        const std::uint64_t bit = cycle >= 11 ? (cycle - 11) / 4 : 16;
        const bool clock = bit < 16 && (cycle - 11) % 4 < 2;
        const bool data = bit < 16 && ((words >> bit) & 1u);
        EXPECT_EQ(ck[cycle], clock) << "CK in cycle " << cycle;
        EXPECT_EQ(dt[cycle], data) << "DT in cycle " << cycle;
    }
}

// Synchronous master reception with SREN and SPBRG 1 (a bit every two cycles): SREN written in
// cycle w starts the clock in w + 1, the word of eight bits is in RCREG at w + 17 (RCIF) and
// SREN clears. The first word is the outside's character; the second, with none waiting, is
// what DT carries at each falling edge of CK (the second cycle of each bit): high up to bit 2,
// low from the cycle after bit 2's edge.
TEST(UsartSynchronous, MasterReceivesSingleWords) {
    Target program(R"(
    org 0
    bsf STATUS,RP0
    movlw 1
    movwf SPBRG
    movlw 0x90         ; CSRC, SYNC
    movwf TXSTA
    bcf STATUS,RP0
    movlw 0xA0         ; SPEN, SREN
    movwf RCSTA        ; w
wait:
    btfss PIR1,RCIF
    goto wait
    movf RCSTA,w
    movwf 0x20
    movf RCREG,w
    movwf 0x21
    movlw 0xA0
    movwf RCSTA        ; w2
wait2:
    btfss PIR1,RCIF
    goto wait2
    movf RCREG,w
    movwf 0x22
done:
    goto done
    end
)");
    ASSERT_TRUE(program.Prepared.Target) << program.Prepared.Error;
    Core& core = program.core();
    core.WireProbes({{0, 2, 6}, {1, 2, 7}});
    core.Peripherals().SerialInput({0x3C, false}, 0);
    core.SetPin(2, 7, true);
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == 7; }));
    const std::uint64_t w = core.Now();
    ASSERT_TRUE(StepUntil(core, [&] { return (core.PeekFile(Pir1) & 0x20) != 0; }));
    EXPECT_EQ(core.Now(), w + 17);
    const std::vector<bool> ck = ProbeLevels(core, 0);
    const std::vector<bool> dt = ProbeLevels(core, 1);
    for (std::uint64_t k = 0; k < 16; ++k) {
        EXPECT_EQ(ck[w + 1 + k], k % 2 == 0) << "CK in cycle w + " << 1 + k;
        EXPECT_EQ(dt[w + 1 + k], ((0x3C >> (k / 2)) & 1u) != 0) << "DT in cycle w + " << 1 + k;
    }

    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == 15; }));
    const std::uint64_t start = core.Now() + 1;
    StepTo(core, start + 2 * 2 + 1);
    core.SetPin(2, 7, false);
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == *program.Prepared.Done; }));
    EXPECT_FALSE(ProbeLevels(core, 0)[w + 17]) << "CK idles low";
    EXPECT_EQ(core.PeekFile(0x20), 0x80); // SREN cleared
    EXPECT_EQ(core.PeekFile(0x21), 0x3C);
    EXPECT_EQ(core.PeekFile(0x22), 0x07);
}

// SREN set while a synchronous master sends abandons the word being shifted out (it never
// reaches the outside) and takes the pins for one received word; TXREG, written meanwhile,
// goes out once SREN has cleared itself, TXEN being still set.
TEST(UsartSynchronous, SingleReceptionInterruptsATransmission) {
    Target program(R"(
    org 0
    movlw 0x80
    movwf RCSTA        ; SPEN
    bsf STATUS,RP0
    movlw 3
    movwf SPBRG
    movlw 0xB0         ; CSRC, TXEN, SYNC
    movwf TXSTA
    bcf STATUS,RP0
    movlw 0x11
    movwf TXREG
    nop
    nop
    bsf RCSTA,SREN     ; in the word's first bits
    movlw 0x22
    movwf TXREG
wait:
    btfss PIR1,RCIF
    goto wait
    movf RCREG,w
    movwf 0x20
done:
    goto done
    end
)");
    ASSERT_TRUE(program.Prepared.Target) << program.Prepared.Error;
    Core& core = program.core();
    core.Peripherals().SerialInput({0x6B, false}, 0);
    ASSERT_TRUE(StepUntil(core, [&] { return core.Pc() == *program.Prepared.Done; }));
    core.Run(200);
    EXPECT_EQ(core.PeekFile(0x20), 0x6B);
    EXPECT_EQ(core.PeekFile(0x18) & 0x20, 0); // SREN cleared
    std::vector<std::uint16_t> sent;
    core.Peripherals().TakeSerialOutput(sent);
    EXPECT_EQ(sent, std::vector<std::uint16_t>{0x22});
}

// A synchronous slave receives and sends as the outside master clocks, asleep too: a
// character wakes it through RCIF, and with TXEN the outside's next word clocks out the shift
// register, whose move on from TXREG raises TXIF and wakes it again. A terminal's characters
// come one word time of the slave clock apart (8 bits at 100 kHz: 80 cycles at 4 MHz).
TEST(UsartSynchronous, SlaveWorksAsTheOutsideClocksAndAsleep) {
    Target program(R"(
    org 0
    bsf STATUS,RP0
    bsf PIE1,RCIE
    movlw 0x10         ; SYNC, slave
    movwf TXSTA
    bcf STATUS,RP0
    bsf INTCON,PEIE
    movlw 0x90         ; SPEN, CREN
    movwf RCSTA
    sleep
    movf RCREG,w
    movwf 0x20
    bcf RCSTA,CREN
    movlw 0x42
    movwf TXREG
    bsf STATUS,RP0
    bsf TXSTA,TXEN
    bcf STATUS,RP0
    movlw 0x43
    movwf TXREG        ; waits: the shift register holds 42h
    bsf STATUS,RP0
    bcf PIE1,RCIE
    bsf PIE1,TXIE
    bcf STATUS,RP0
    sleep
    bsf RCSTA,CREN
    fill 0, 0x400
    end
)");
    ASSERT_TRUE(program.Prepared.Target) << program.Prepared.Error;
    Core& core = program.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.Sleeping(); }));
    core.Run(500);
    core.Peripherals().SerialInput({0x99, false}, core.Now(), true);
    core.Run(10);
    EXPECT_FALSE(core.Sleeping());
    ASSERT_TRUE(StepUntil(core, [&] { return core.Sleeping(); }));
    EXPECT_EQ(core.PeekFile(0x20), 0x99);
    core.Run(500);
    std::vector<std::uint16_t> sent;
    core.Peripherals().TakeSerialOutput(sent);
    EXPECT_TRUE(sent.empty());
    core.Peripherals().SerialInput({0, false}, core.Now(), true);
    core.Run(10);
    EXPECT_FALSE(core.Sleeping());
    core.Peripherals().TakeSerialOutput(sent);
    EXPECT_EQ(sent, std::vector<std::uint16_t>{0x42});

    ASSERT_TRUE(StepUntil(core, [&] { return (core.PeekFile(0x18) & 0x10) != 0; }));
    core.Run(200); // a word time after the last
    const std::uint64_t t = core.Now();
    core.Peripherals().SerialInput({0x11, false}, t, true);
    core.Peripherals().SerialInput({0x22, false}, t, true);
    const auto take = [&] {
        return core.Peripherals().Read(PeripheralRegister::RcReg, core.Now(), true);
    };
    StepTo(core, t + 79);
    EXPECT_EQ(take(), 0x11);
    EXPECT_EQ(core.PeekFile(Pir1) & 0x20, 0); // the second has not come yet
    StepTo(core, t + 80);
    EXPECT_EQ(core.PeekFile(Pir1) & 0x20, 0x20);
    EXPECT_EQ(take(), 0x22);
}

// I2C slaves against the outside master at the default slave clock: 100 kHz at 4 MHz is ten
// cycles an SCL period, five low and five high. A transaction queued for T starts there (SDA
// falls with SCL high), SCL falls at T + 5 and clock k of the first byte rises at T + 10k and
// falls at T + 10k + 5; a clock held low by the slave rises in the cycle after the write that
// lets it go. The data sheet's slave compares the address and loads SSPBUF (BF) at the eighth
// falling edge, acknowledges in the ninth clock and raises SSPIF at the ninth falling edge.
constexpr std::uint16_t SspBuf = 0x13;
constexpr std::uint16_t SspCon = 0x14;
constexpr std::uint16_t SspAdd = 0x93;
constexpr std::uint16_t SspStat = 0x94;
constexpr std::uint8_t Sspif = 0x08;

// A 16C74 whose SSP is enabled with SSPADD and SSPCON, then more and a NOP sled; T is ten
// cycles after the SSPCON write.
struct I2cTarget {
    Target Program;
    std::uint64_t T = 0;
    I2cTarget(unsigned sspcon, unsigned sspadd, const char* more = "")
        : Program(std::string(R"(
    org 0
    bsf STATUS,RP0
    movlw D')") + std::to_string(sspadd) +
                  R"('
    movwf SSPADD
    bcf STATUS,RP0
    movlw D')" + std::to_string(sspcon) +
                  R"('
    movwf SSPCON
)" + more + R"(
    fill 0, 0x400
    end
)") {}
    bool Ready() {
        if (!Program.Prepared.Target) {
            return false;
        }
        Core& c = Program.core();
        T = c.Now() + 10;
        return StepUntil(c, [&] {
            T = c.Now() + 10;
            return c.PeekFile(SspCon) != 0;
        });
    }
    Core& core() { return Program.core(); }
    void Send(std::vector<std::uint8_t> written, std::uint8_t readAddress = 0, unsigned count = 0) {
        core().Peripherals().I2cInput({std::move(written), readAddress, count}, T);
    }
    std::uint8_t Bus() { return core().PeekFile(PortC) & 0x18; } // SDA (RC4), SCL (RC3)
    std::vector<std::string> Transcripts() {
        std::vector<std::string> lines;
        core().Peripherals().TakeI2cTranscripts(lines);
        return lines;
    }
    std::uint8_t TakeBuffer() {
        return core().Peripherals().Read(PeripheralRegister::SspBuf, core().Now(), true);
    }
};

TEST(I2cSlave, SevenBitWriteAcknowledgedWithSspifOnTheNinthFall) {
    I2cTarget t(0x36, 0xA0); // SSPEN, CKP, 7-bit slave
    ASSERT_TRUE(t.Ready()) << t.Program.Prepared.Error;
    Core& core = t.core();
    t.Send({0xA0, 0x5A});
    const std::uint64_t T = t.T;
    EXPECT_EQ(t.Bus(), 0x18); // not driven yet: the inputs read what the outside drives
    // The bus as PORTC reads it: start, A0h's first bits, the slave's ACK in the ninth clock.
    const std::pair<std::uint64_t, std::uint8_t> levels[] = {
        {T, 0x08},      {T + 4, 0x08},  {T + 5, 0x10},  {T + 10, 0x18},
        {T + 15, 0x00}, {T + 20, 0x08}, {T + 84, 0x08}, {T + 85, 0x00},
        {T + 90, 0x08}, {T + 94, 0x08}, {T + 95, 0x00}};
    for (const auto& [at, bus] : levels) {
        StepTo(core, at);
        EXPECT_EQ(t.Bus(), bus) << "cycle T + " << at - T;
        if (at == T) {
            EXPECT_EQ(core.PeekFile(SspStat), 0x08); // S
        }
        if (at == T + 84) {
            EXPECT_EQ(core.PeekFile(SspStat) & 0x01, 0);
        }
        if (at == T + 85) {
            EXPECT_EQ(core.PeekFile(SspStat), 0x09); // S, BF; D/A and R/W clear
            EXPECT_EQ(core.PeekFile(SspBuf), 0xA0);
            EXPECT_EQ(core.PeekFile(Pir1) & Sspif, 0);
        }
        if (at == T + 94) {
            EXPECT_EQ(core.PeekFile(Pir1) & Sspif, 0);
        }
    }
    EXPECT_EQ(core.PeekFile(Pir1) & Sspif, Sspif);
    EXPECT_EQ(t.TakeBuffer(), 0xA0);
    core.PokeFile(Pir1, 0);
    // The data byte: its eighth fall at T + 175, SSPIF at T + 185, the stop at T + 195.
    StepTo(core, T + 174);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x01, 0);
    StepTo(core, T + 175);
    EXPECT_EQ(core.PeekFile(SspStat), 0x29); // D/A, S, BF
    EXPECT_EQ(core.PeekFile(SspBuf), 0x5A);
    StepTo(core, T + 184);
    EXPECT_EQ(core.PeekFile(Pir1) & Sspif, 0);
    StepTo(core, T + 185);
    EXPECT_EQ(core.PeekFile(Pir1) & Sspif, Sspif);
    StepTo(core, T + 194);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x18, 0x08);
    EXPECT_EQ(t.Bus(), 0x08); // SCL high, SDA low before the stop
    StepTo(core, T + 195);
    EXPECT_EQ(core.PeekFile(SspStat), 0x31); // D/A, P, BF
    StepTo(core, T + 300);
    EXPECT_EQ(t.Bus(), 0x00); // the bus is not driven: TRISC's inputs read the outside
    EXPECT_EQ(t.Transcripts(), std::vector<std::string>{std::to_string(T) + " S A0 ack 5A ack P"});
}

// A read: the slave acknowledges A1h and holds SCL low from the ninth fall (T + 95, CKP
// clear) until the program has written SSPBUF and set CKP in cycle w (here the host writes,
// at cycles of its choosing); SCL rises at w + 1, the byte's eight bits go out on the falls
// at w + 6 ... w + 76 (BF clears there), the master's ACK in the ninth clock (high from
// w + 81) and SSPIF at w + 86 bring the next hold. A write while the bits go out collides.
// After the last byte's NACK nothing is held and the stop comes at w + 96.
TEST(I2cSlave, ReadHeldByCkpUntilTheProgramAnswers) {
    I2cTarget t(0x36, 0xA0);
    ASSERT_TRUE(t.Ready()) << t.Program.Prepared.Error;
    Core& core = t.core();
    t.Send({}, 0xA1, 2);
    const std::uint64_t T = t.T;
    StepTo(core, T + 94);
    EXPECT_EQ(core.PeekFile(SspCon) & 0x10, 0x10);
    StepTo(core, T + 95);
    EXPECT_EQ(core.PeekFile(SspCon) & 0x10, 0); // CKP cleared: SCL held
    EXPECT_EQ(core.PeekFile(SspStat), 0x0D);    // S, R/W, BF; D/A clear
    EXPECT_EQ(core.PeekFile(Pir1) & Sspif, Sspif);
    EXPECT_EQ(t.TakeBuffer(), 0xA1);
    core.PokeFile(Pir1, 0);
    StepTo(core, T + 150);
    EXPECT_EQ(t.Bus() & 0x08, 0); // the master waits
    core.PokeFile(SspBuf, 0x42);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x01, 0x01); // BF: to go out
    const std::uint64_t w = core.Now();
    core.PokeFile(SspCon, 0x36);
    EXPECT_EQ(t.Bus(), 0x00); // bit 7 of 42h, SCL still low in cycle w
    StepTo(core, w + 1);
    EXPECT_EQ(t.Bus(), 0x08);
    StepTo(core, w + 6);
    EXPECT_EQ(t.Bus(), 0x10); // bit 6
    StepTo(core, w + 75);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x01, 0x01);
    StepTo(core, w + 76);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x21, 0x20); // D/A, BF clear
    StepTo(core, w + 81);
    EXPECT_EQ(t.Bus(), 0x08); // the master's ACK
    StepTo(core, w + 85);
    EXPECT_EQ(core.PeekFile(Pir1) & Sspif, 0);
    StepTo(core, w + 86);
    EXPECT_EQ(core.PeekFile(Pir1) & Sspif, Sspif);
    EXPECT_EQ(core.PeekFile(SspCon) & 0x10, 0);
    core.PokeFile(Pir1, 0);

    StepTo(core, w + 120);
    core.PokeFile(SspBuf, 0x81);
    const std::uint64_t w2 = core.Now();
    core.PokeFile(SspCon, 0x36);
    StepTo(core, w2 + 30);
    core.PokeFile(SspBuf, 0x55);
    EXPECT_EQ(core.PeekFile(SspCon) & 0x80, 0x80); // WCOL
    StepTo(core, w2 + 86);
    EXPECT_EQ(core.PeekFile(Pir1) & Sspif, Sspif);
    EXPECT_EQ(core.PeekFile(SspCon) & 0x10, 0x10); // NACK: no hold
    EXPECT_EQ(core.PeekFile(SspStat) & 0x04, 0);   // R/W cleared by the NACK
    StepTo(core, w2 + 95);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x10, 0);
    StepTo(core, w2 + 96);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x10, 0x10); // P
    std::vector<std::uint8_t> sent;
    core.Peripherals().TakeSpiOutput(sent);
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x42, 0x81}));
    EXPECT_EQ(t.Transcripts(),
              std::vector<std::string>{std::to_string(T) + " S A1 ack 42 ack 81 nack P"});
}
// Another device's address: no ACK, so the master stops after the ninth clock (T + 105); no
// BF, no SSPIF, except that 1110 and the firmware master mode 1011 raise SSPIF at the start
// and at the stop. S and P follow the bus in every I2C mode.
TEST(I2cSlave, AnotherAddressIsIgnored) {
    for (const unsigned sspcon : {0x36u, 0x3Eu, 0x3Bu}) {
        SCOPED_TRACE(sspcon);
        I2cTarget t(sspcon, 0xA0);
        ASSERT_TRUE(t.Ready()) << t.Program.Prepared.Error;
        Core& core = t.core();
        const bool startStop = sspcon != 0x36;
        t.Send({0xA2, 0x11});
        const std::uint64_t T = t.T;
        StepTo(core, T - 1);
        EXPECT_EQ(core.PeekFile(Pir1) & Sspif, 0);
        StepTo(core, T);
        EXPECT_EQ(core.PeekFile(Pir1) & Sspif, startStop ? Sspif : 0);
        core.PokeFile(Pir1, 0);
        StepTo(core, T + 90);
        EXPECT_EQ(t.Bus(), 0x18); // nobody acknowledges
        StepTo(core, T + 104);
        EXPECT_EQ(core.PeekFile(SspStat), 0x08);
        EXPECT_EQ(core.PeekFile(Pir1) & Sspif, 0);
        StepTo(core, T + 105);
        EXPECT_EQ(core.PeekFile(SspStat), 0x10);
        EXPECT_EQ(core.PeekFile(Pir1) & Sspif, startStop ? Sspif : 0);
        EXPECT_EQ(core.PeekFile(SspBuf), 0x00);
    }
}

// A byte that arrives while SSPBUF still holds the address (BF): SSPOV at the eighth fall
// (T + 175), no ACK (SDA high in the ninth clock), SSPIF all the same at T + 185; SSPBUF keeps
// the address and the master stops (T + 195) without sending the rest.
TEST(I2cSlave, UnreadByteOverflowsAndIsNotAcknowledged) {
    I2cTarget t(0x36, 0xA0);
    ASSERT_TRUE(t.Ready()) << t.Program.Prepared.Error;
    Core& core = t.core();
    t.Send({0xA0, 0x11, 0x22});
    const std::uint64_t T = t.T;
    StepTo(core, T + 96);
    core.PokeFile(Pir1, 0);
    StepTo(core, T + 174);
    EXPECT_EQ(core.PeekFile(SspCon) & 0x40, 0);
    StepTo(core, T + 175);
    EXPECT_EQ(core.PeekFile(SspCon) & 0x40, 0x40);
    StepTo(core, T + 180);
    EXPECT_EQ(t.Bus(), 0x18);
    StepTo(core, T + 185);
    EXPECT_EQ(core.PeekFile(Pir1) & Sspif, Sspif);
    StepTo(core, T + 195);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x10, 0x10);
    EXPECT_EQ(core.PeekFile(SspBuf), 0xA0);
    EXPECT_EQ(t.Transcripts(), std::vector<std::string>{std::to_string(T) + " S A0 ack 11 nack P"});
    // SSPOV still set: even with BF clear the next byte is refused.
    EXPECT_EQ(t.TakeBuffer(), 0xA0);
    t.T = T + 400;
    t.Send({0xA0});
    StepTo(core, T + 400 + 90);
    EXPECT_EQ(t.Bus(), 0x18);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x01, 0);
}

// 10-bit address 234h: the high byte F4h (11110 A9 A8 0) against SSPADD, then UA holds SCL from
// the ninth fall until the program writes the low byte to SSPADD in cycle u (the next byte's
// first rise at u + 1, its eighth fall at u + 76, SSPIF at u + 86); the low byte matched, UA
// holds again until the high byte is back in SSPADD; then the data. A repeated start with
// F5h, the high byte with R/W set, then makes the slave transmit.
TEST(I2cSlave, TenBitAddressUpdatedByTheProgram) {
    I2cTarget t(0x37, 0xF4);
    ASSERT_TRUE(t.Ready()) << t.Program.Prepared.Error;
    Core& core = t.core();
    t.Send({0xF4, 0x34, 0x99});
    const std::uint64_t T = t.T;
    StepTo(core, T + 94);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x03, 0x01); // BF; UA comes with SSPIF
    StepTo(core, T + 95);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x03, 0x03);
    EXPECT_EQ(core.PeekFile(Pir1) & Sspif, Sspif);
    EXPECT_EQ(t.TakeBuffer(), 0xF4);
    StepTo(core, T + 130);
    EXPECT_EQ(t.Bus() & 0x08, 0); // held
    const std::uint64_t u = core.Now();
    core.PokeFile(SspAdd, 0x34);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x02, 0);
    StepTo(core, u + 75);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x01, 0);
    StepTo(core, u + 76);
    EXPECT_EQ(core.PeekFile(SspBuf), 0x34);
    StepTo(core, u + 86);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x23, 0x03); // an address, UA, BF
    EXPECT_EQ(t.TakeBuffer(), 0x34);
    StepTo(core, u + 120);
    const std::uint64_t u2 = core.Now();
    core.PokeFile(SspAdd, 0xF4);
    StepTo(core, u2 + 76);
    EXPECT_EQ(core.PeekFile(SspBuf), 0x99);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x23, 0x21); // data, no UA
    EXPECT_EQ(t.TakeBuffer(), 0x99);

    // Write F4h 34h, repeated start, F5h: the third address byte is compared like the first.
    StepTo(core, u2 + 200);
    t.T = core.Now();
    t.Send({0xF4, 0x34}, 0xF5, 1);
    StepTo(core, t.T + 95);
    t.TakeBuffer();
    StepTo(core, t.T + 110);
    core.PokeFile(SspAdd, 0x34);
    StepTo(core, core.Now() + 86);
    t.TakeBuffer();
    StepTo(core, core.Now() + 14); // the repeated start's rise waits
    const std::uint64_t v = core.Now();
    core.PokeFile(SspAdd, 0xF4);
    // SCL rises at v + 1 for the repeated start, SDA falls at v + 6, the byte's eighth fall
    // is at v + 6 + 85.
    StepTo(core, v + 6);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x08, 0x08);
    StepTo(core, v + 91);
    EXPECT_EQ(core.PeekFile(SspStat) & 0x27, 0x05); // an address, R/W, BF
    EXPECT_EQ(core.PeekFile(SspBuf), 0xF5);
}

// SSPIF of an address match wakes a sleeping slave (the outside master's clock goes on while
// the part sleeps).
TEST(I2cSlave, AddressMatchWakesFromSleep) {
    I2cTarget t(0x36, 0xA0, R"(
    bsf STATUS,RP0
    bsf PIE1,SSPIE
    bcf STATUS,RP0
    bsf INTCON,PEIE
    sleep
)");
    ASSERT_TRUE(t.Ready()) << t.Program.Prepared.Error;
    Core& core = t.core();
    ASSERT_TRUE(StepUntil(core, [&] { return core.Sleeping(); }));
    const std::uint64_t T = core.Now() + 10;
    core.Peripherals().I2cInput({{0xA0}, 0, 0}, T);
    core.Run(T + 94 - core.Now());
    EXPECT_TRUE(core.Sleeping());
    core.Run(T + 96 - core.Now());
    EXPECT_FALSE(core.Sleeping());
    EXPECT_EQ(core.PeekFile(SspBuf), 0xA0);
}

TEST(PeripheralSet, APartialRegisterListGetsItsUnits) {
    orb::app::DeviceInfo info;
    info.ProgramTop = 0x7FF;
    info.Family = orb::app::CoreFamilyKind::MidRange14;
    info.RamStart = 0x20;
    info.RamEnd = 0x7F;
    const std::pair<const char*, std::uint16_t> registers[] = {
        {"T1CON", 0x10}, {"CCPR2H", 0x1C}, {"RCREG", 0x1A}, {"ADRES", 0x1E},
        {"VRCON", 0x9F}, {"SSPADD", 0x93}, {"PR2", 0x92}};
    std::size_t n = 0;
    for (const auto& [name, address] : registers) {
        info.Registers[n++] = {name, address, 0, 0xF0};
    }
    Core core(ModelFromDeviceInfo("custom", info));
    for (const auto& [name, address] : registers) {
        core.PokeFile(address, 0x5A);
        core.PeekFile(address);
    }
    EXPECT_EQ(core.PeekFile(0x10), 0x1A); // T1CON's implemented bits
    EXPECT_EQ(core.PeekFile(0x92), 0x5A);
    core.Run(1000);
}

} // namespace
} // namespace sim
