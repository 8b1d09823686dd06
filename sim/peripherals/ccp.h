// A capture/compare/PWM module (CCPRxL, CCPRxH, CCPxCON). Capture stores TMR1 on an edge of
// the CCP pin (every falling, every rising, every 4th or 16th rising edge); compare acts when
// TMR1 counts up to CCPRx (sets or clears the pin, only interrupts, or triggers the special
// event that resets TMR1 and may start the A/D converter); PWM drives the pin from TMR2: high
// from each period start until the 10-bit duty cycle (CCPRxL:CCPxCON<5:4>, latched at the period
// start) has passed. Every mode raises CCPxIF where the data sheets say.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sim/peripherals/bus.h"
#include "sim/peripherals/timer1.h"
#include "sim/peripherals/timer2.h"

namespace sim {

class Ccp {
public:
    Ccp(PeripheralBus& bus, Timer1& timer1, Timer2& timer2, std::uint16_t flag, PinId pin)
        : bus_(bus), timer1_(timer1), timer2_(timer2), flag_(flag), pin_(pin) {}

    PinId Pin() const { return pin_; }
    void Reset(std::uint64_t now);

    std::uint8_t ReadLow() const { return static_cast<std::uint8_t>(value_); }
    std::uint8_t ReadHigh(std::uint64_t now);
    std::uint8_t Control() const { return control_; }
    void WriteLow(std::uint8_t value, std::uint64_t now);
    void WriteHigh(std::uint8_t value, std::uint64_t now);
    void WriteControl(std::uint8_t value, std::uint64_t now);

    // A level change of the CCP pin from outside.
    void PinEdge(bool rising, std::uint64_t now);
    // TMR1 was counted up by its pin: a compare acts when the count reached CCPRx. True when
    // the special event trigger fired.
    bool Counted(std::uint64_t now);
    // The pin is driven by the module (compare set/clear, PWM) when its TRIS bit is clear.
    bool DrivesPin() const;
    bool OutputHigh(std::uint64_t now);

    // With the pin watched, PWM gives a deadline at each edge of the pin.
    void WatchPin(bool on) { watched_ = on; }

    // The next compare match (NeverDue outside compare mode or when TMR1 waits on its pin)
    // or watched PWM edge; kept by Refresh, which runs after anything that changes TMR1,
    // TMR2 or CCPRx.
    std::uint64_t Deadline() const { return std::min(due_, edgeDue_); }
    void Refresh(std::uint64_t now) {
        if (Comparing() || (watched_ && Pwm())) {
            RefreshTimes(now);
        } else {
            due_ = NeverDue; // neither a match nor a watched edge to wait for
            edgeDue_ = NeverDue;
        }
    }
    // Acts on the match due at or before now. True when the special event trigger fired.
    bool Advance(std::uint64_t now);

private:
    unsigned Mode() const { return control_ & 0x0F; }
    bool Comparing() const { return Mode() >= 0x8 && Mode() <= 0xB; }
    bool Pwm() const { return Mode() >= 0xC; }
    bool Match(std::uint64_t at);
    void RefreshTimes(std::uint64_t now);
    unsigned WrittenDuty() const { return (value_ & 0xFFu) << 2 | ((control_ >> 4) & 3u); }
    // Takes the written duty cycle into the latch when a period started since it was written.
    void LatchDuty(std::uint64_t now);
    // The next time after now the PWM output changes or a period starts.
    std::uint64_t NextPwmEdge(std::uint64_t now);

    PeripheralBus& bus_;
    Timer1& timer1_;
    Timer2& timer2_;
    std::uint16_t flag_;
    PinId pin_;
    std::uint16_t value_ = 0; // CCPRxH:CCPRxL
    std::uint8_t control_ = 0;
    bool output_ = false; // the compare output latch
    unsigned edges_ = 0;  // rising edges counted by the capture prescaler
    std::uint64_t due_ = NeverDue;
    bool watched_ = false;
    std::uint64_t edgeDue_ = NeverDue;
    unsigned duty_ = 0; // the duty cycle in effect (10 bits, in Tosc times the prescale)
    std::uint64_t dutyWrittenAt_ = 0;
    std::uint64_t pwmSince_ = 0; // when PWM mode was entered
};

} // namespace sim
