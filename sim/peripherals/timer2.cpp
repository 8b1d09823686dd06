#include "sim/peripherals/timer2.h"

namespace sim {

void Timer2::Reset(std::uint64_t now) {
    control_ = 0;
    period_ = 0xFF;
    count_ = 0;
    prescale_ = 0;
    postscale_ = 0;
    origin_ = now;
    lastReset_ = NeverDue;
    sleeping_ = false;
}

unsigned Timer2::Prescale() const {
    const unsigned bits = control_ & 0x03;
    return bits == 0 ? 1u : bits == 1 ? 4u : 16u;
}

std::uint64_t Timer2::StepsToFirstReset() const {
    // Above PR2 the count runs up to FFh and wraps to 0 without a match first.
    return count_ <= period_ ? period_ - count_ + 1u : (256u - count_) + period_ + 1u;
}

std::uint64_t Timer2::IncrementTime(std::uint64_t increments) const {
    return origin_ + increments * Prescale() - prescale_;
}

void Timer2::Sync(std::uint64_t now) {
    if (now <= origin_) {
        return;
    }
    if (!Running()) {
        origin_ = now;
        return;
    }
    const std::uint64_t ticks = prescale_ + (now - origin_);
    const std::uint64_t increments = ticks / Prescale();
    const std::uint64_t first = StepsToFirstReset();
    const std::uint64_t span = period_ + 1u;
    if (increments < first) {
        count_ = static_cast<std::uint32_t>((count_ + increments) & 0xFF);
    } else {
        const std::uint64_t resets = 1 + (increments - first) / span;
        const std::uint64_t toFlag = Postscale() - postscale_;
        if (resets >= toFlag) {
            bus_.Raise(FlagTmr2, IncrementTime(first + (toFlag - 1) * span));
        }
        lastReset_ = IncrementTime(first + (resets - 1) * span);
        postscale_ = static_cast<std::uint32_t>((postscale_ + resets) % Postscale());
        count_ = static_cast<std::uint32_t>((increments - first) % span);
    }
    prescale_ = static_cast<std::uint32_t>(ticks % Prescale());
    origin_ = now;
}

std::uint8_t Timer2::Read(std::uint64_t now) {
    Sync(now);
    return static_cast<std::uint8_t>(count_);
}

void Timer2::Write(std::uint8_t value, std::uint64_t now) {
    Sync(now);
    count_ = value;
    prescale_ = 0; // a write to TMR2 clears the prescaler and the postscaler
    postscale_ = 0;
    origin_ = now;
}

void Timer2::WriteControl(std::uint8_t value, std::uint64_t now) {
    Sync(now);
    control_ = value & 0x7F;
    prescale_ = 0; // so does a write to T2CON
    postscale_ = 0;
}

void Timer2::WritePeriod(std::uint8_t value, std::uint64_t now) {
    Sync(now);
    period_ = value;
}

std::uint64_t Timer2::LastReset(std::uint64_t now) {
    Sync(now);
    return lastReset_;
}

std::uint64_t Timer2::ResetTime(std::uint64_t count, std::uint64_t after) {
    Sync(after);
    if (!Running() || count == 0) {
        return NeverDue;
    }
    return IncrementTime(StepsToFirstReset() + (count - 1) * (period_ + 1u));
}

void Timer2::Sleep(std::uint64_t now) {
    Sync(now);
    sleeping_ = true;
}

void Timer2::Wake(std::uint64_t now) {
    Sync(now);
    sleeping_ = false;
    origin_ = std::max(origin_, now);
}

std::uint64_t Timer2::Deadline() const {
    if (!Running()) {
        return NeverDue;
    }
    return IncrementTime(StepsToFirstReset() + (Postscale() - postscale_ - 1) * (period_ + 1u));
}

void Timer2::Advance(std::uint64_t now) {
    if (Deadline() <= now) {
        Sync(now);
    }
}

} // namespace sim
