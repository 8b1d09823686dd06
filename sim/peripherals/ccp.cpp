#include "sim/peripherals/ccp.h"

namespace sim {

namespace {

constexpr unsigned CaptureFalling = 0x4;
constexpr unsigned CaptureEvery16 = 0x7;
constexpr unsigned CompareSet = 0x8;
constexpr unsigned CompareClear = 0x9;
constexpr unsigned SpecialEvent = 0xB;

} // namespace

void Ccp::Reset(std::uint64_t now) {
    control_ = 0; // every reset turns the module off; CCPRx keeps its value
    output_ = false;
    edges_ = 0;
    due_ = NeverDue;
    edgeDue_ = NeverDue;
    duty_ = 0;
    dutyWrittenAt_ = now;
}

std::uint8_t Ccp::ReadHigh(std::uint64_t now) {
    if (Pwm()) {
        // In PWM mode CCPRxH is the latch of the duty cycle's high eight bits.
        LatchDuty(now);
        return static_cast<std::uint8_t>(duty_ >> 2);
    }
    return static_cast<std::uint8_t>(value_ >> 8);
}

void Ccp::LatchDuty(std::uint64_t now) {
    const std::uint64_t start = timer2_.LastReset(now);
    if (start != NeverDue && start > dutyWrittenAt_) {
        duty_ = WrittenDuty();
        dutyWrittenAt_ = start;
    }
}

void Ccp::WriteLow(std::uint8_t value, std::uint64_t now) {
    LatchDuty(now);
    value_ = static_cast<std::uint16_t>((value_ & 0xFF00) | value);
    dutyWrittenAt_ = now;
    Refresh(now);
}

void Ccp::WriteHigh(std::uint8_t value, std::uint64_t now) {
    if (Pwm()) {
        return; // read-only in PWM mode
    }
    value_ = static_cast<std::uint16_t>((value_ & 0x00FF) | (value << 8));
    Refresh(now);
}

void Ccp::WriteControl(std::uint8_t value, std::uint64_t now) {
    LatchDuty(now);
    const bool wasPwm = Pwm();
    const unsigned before = Mode();
    control_ = value & 0x3F;
    dutyWrittenAt_ = now;
    if (Mode() != before) {
        edges_ = 0; // the capture prescaler starts again with every change of mode
    }
    if (Mode() == 0) {
        output_ = false; // turning the module off forces the compare output latch low
    }
    if (Pwm() && !wasPwm) {
        pwmSince_ = now + 1;
        output_ = false;
    }
    Refresh(now);
}

void Ccp::PinEdge(bool rising, std::uint64_t now) {
    const unsigned mode = Mode();
    if (mode < CaptureFalling || mode > CaptureEvery16) {
        return;
    }
    if (mode == CaptureFalling ? rising : !rising) {
        return;
    }
    const unsigned every = mode == 0x6 ? 4u : mode == 0x7 ? 16u : 1u;
    if (++edges_ < every) {
        return;
    }
    edges_ = 0;
    value_ = timer1_.Value(now);
    bus_.Raise(flag_, now);
}

bool Ccp::Match(std::uint64_t at) {
    bus_.Raise(flag_, at);
    switch (Mode()) {
    case CompareSet:
        output_ = true;
        return false;
    case CompareClear:
        output_ = false;
        return false;
    case SpecialEvent:
        timer1_.ClearOnNextIncrement(at);
        return true;
    default:
        return false;
    }
}

bool Ccp::Counted(std::uint64_t now) {
    return Comparing() && timer1_.Value(now) == value_ && Match(now);
}

void Ccp::RefreshTimes(std::uint64_t now) {
    due_ = Comparing() ? timer1_.TimeReaching(value_, now) : NeverDue;
    edgeDue_ = watched_ && Pwm() ? NextPwmEdge(now) : NeverDue;
}

std::uint64_t Ccp::NextPwmEdge(std::uint64_t now) {
    LatchDuty(now);
    const std::uint64_t next = timer2_.ResetTime(1, now);
    const std::uint64_t start = timer2_.LastReset(now);
    if (start != NeverDue && start >= pwmSince_) {
        // The first cycle whose oscillator periods since the start reach the duty cycle.
        const std::uint64_t fall =
            start + (static_cast<std::uint64_t>(duty_) * timer2_.Prescale() + 3) / 4;
        if (fall > now && fall < next) {
            return fall;
        }
    }
    return next;
}

bool Ccp::Advance(std::uint64_t now) {
    if (due_ > now) {
        return false;
    }
    const std::uint64_t at = due_;
    const bool special = Match(at);
    Refresh(at);
    return special;
}

bool Ccp::DrivesPin() const {
    return Mode() == CompareSet || Mode() == CompareClear || Pwm();
}

bool Ccp::OutputHigh(std::uint64_t now) {
    if (!Pwm()) {
        return output_;
    }
    LatchDuty(now);
    const std::uint64_t start = timer2_.LastReset(now);
    if (start == NeverDue || start < pwmSince_) {
        return output_; // low until the first period starts
    }
    // The duty cycle counts oscillator periods (four to a cycle) times the TMR2 prescale.
    return (now - start) * 4 < static_cast<std::uint64_t>(duty_) * timer2_.Prescale();
}

} // namespace sim
