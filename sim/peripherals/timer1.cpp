#include "sim/peripherals/timer1.h"

#include <cmath>

namespace sim {

namespace {

constexpr std::uint32_t RollOver = 0x10000;

std::uint64_t MulDiv(std::uint64_t value, std::uint64_t num, std::uint64_t den) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(value) * num / den);
}

} // namespace

void Timer1::Configure(double oscillatorHz, double crystalHz) {
    crystalNum_ = 4 * static_cast<std::uint64_t>(std::llround(std::max(crystalHz, 1.0)));
    crystalDen_ = static_cast<std::uint64_t>(std::llround(std::max(oscillatorHz, 1.0)));
    UpdateDeadline();
}

void Timer1::Reset(bool powerOn, std::uint64_t now) {
    Sync(now);
    if (powerOn) {
        control_ = 0; // other resets leave T1CON and the count as they are
        count_ = 0;
    }
    prescale_ = 0;
    clearNext_ = false;
    sleeping_ = false;
    origin_ = now;
    UpdateDeadline();
}

bool Timer1::TimeClocked() const {
    if (!On() || (ExternalClock() && !Oscillator())) {
        return false;
    }
    // Asleep, only an unsynchronised external clock keeps counting.
    return !sleeping_ || (ExternalClock() && Asynchronous());
}

std::uint64_t Timer1::InputTicks(std::uint64_t from, std::uint64_t to) const {
    if (to <= from) {
        return 0;
    }
    if (!ExternalClock()) {
        return to - from;
    }
    return MulDiv(to, crystalNum_, crystalDen_) - MulDiv(from, crystalNum_, crystalDen_);
}

std::uint64_t Timer1::TicksPassed(std::uint64_t from, std::uint64_t count) const {
    if (!ExternalClock()) {
        return from + count;
    }
    // The crystal's tick number k falls in the cycle of k * den / num, rounded up.
    const unsigned __int128 target =
        static_cast<unsigned __int128>(MulDiv(from, crystalNum_, crystalDen_)) + count;
    return static_cast<std::uint64_t>((target * crystalDen_ + crystalNum_ - 1) / crystalNum_);
}

std::uint64_t Timer1::IncrementsToRollOver() const {
    return clearNext_ ? 1u + RollOver : RollOver - count_;
}

void Timer1::Increment(std::uint64_t increments, std::uint64_t rollOverAt) {
    if (increments == 0) {
        return;
    }
    if (clearNext_) {
        clearNext_ = false;
        count_ = 0;
        --increments;
    }
    const std::uint64_t total = count_ + increments;
    if (total >= RollOver) {
        bus_.Raise(FlagTmr1, rollOverAt);
    }
    count_ = static_cast<std::uint32_t>(total & 0xFFFF);
}

void Timer1::Sync(std::uint64_t now) {
    if (now <= origin_) {
        return;
    }
    if (!TimeClocked()) {
        origin_ = now;
        return;
    }
    const std::uint64_t ticks = prescale_ + InputTicks(origin_, now);
    const unsigned shift = PrescaleShift();
    const std::uint64_t increments = ticks >> shift;
    const std::uint64_t needed = IncrementsToRollOver();
    const std::uint64_t rollOverAt =
        increments >= needed ? TicksPassed(origin_, (needed << shift) - prescale_) : NeverDue;
    prescale_ = static_cast<std::uint32_t>(ticks & (Prescale() - 1));
    Increment(increments, rollOverAt);
    origin_ = now;
    if (rollOverAt != NeverDue) {
        UpdateDeadline(); // counting on moves the next roll-over only when one has passed
    }
}

std::uint16_t Timer1::Value(std::uint64_t now) {
    Sync(now);
    return static_cast<std::uint16_t>(count_);
}

std::uint8_t Timer1::ReadLow(std::uint64_t now) {
    return static_cast<std::uint8_t>(Value(now));
}

std::uint8_t Timer1::ReadHigh(std::uint64_t now) {
    return static_cast<std::uint8_t>(Value(now) >> 8);
}

void Timer1::SetValue(std::uint16_t value, std::uint64_t now) {
    count_ = value;
    prescale_ = 0; // a write clears the prescaler
    clearNext_ = false;
    origin_ = now;
    UpdateDeadline();
}

void Timer1::WriteLow(std::uint8_t value, std::uint64_t now) {
    SetValue(static_cast<std::uint16_t>((Value(now) & 0xFF00) | value), now);
}

void Timer1::WriteHigh(std::uint8_t value, std::uint64_t now) {
    SetValue(static_cast<std::uint16_t>((Value(now) & 0x00FF) | (value << 8)), now);
}

void Timer1::WriteControl(std::uint8_t value, std::uint64_t now) {
    Sync(now);
    const bool counterBefore = On() && ExternalClock();
    control_ = value & 0x3F;
    if (On() && ExternalClock() && !counterBefore) {
        armed_ = false; // the counter needs a falling edge before it counts a rising one
    }
    if ((value & 0x30) != 0 && prescale_ >= Prescale()) {
        prescale_ = 0;
    }
    UpdateDeadline();
}

bool Timer1::ClockEdge(bool rising, std::uint64_t now) {
    if (!On() || !ExternalClock() || Oscillator() || (sleeping_ && !Asynchronous())) {
        return false;
    }
    if (!rising) {
        armed_ = true;
        return false;
    }
    if (!armed_ || ++prescale_ < Prescale()) {
        return false;
    }
    prescale_ = 0;
    Increment(1, now);
    return true;
}

std::uint64_t Timer1::TimeReaching(std::uint16_t value, std::uint64_t after) {
    Sync(after);
    if (!TimeClocked()) {
        return NeverDue;
    }
    std::uint64_t increments = clearNext_                         ? value + 1u
                               : ((value - count_) & 0xFFFF) == 0 ? RollOver
                                                                  : (value - count_) & 0xFFFF;
    for (;;) {
        const std::uint64_t at = TicksPassed(origin_, increments * Prescale() - prescale_);
        if (at > after) {
            return at;
        }
        increments += RollOver;
    }
}

void Timer1::ClearOnNextIncrement(std::uint64_t now) {
    Sync(now);
    clearNext_ = true;
    UpdateDeadline();
}

void Timer1::Sleep(std::uint64_t now) {
    Sync(now);
    sleeping_ = true;
    UpdateDeadline();
}

void Timer1::Wake(std::uint64_t now) {
    Sync(now);
    sleeping_ = false;
    origin_ = std::max(origin_, now);
    UpdateDeadline();
}

void Timer1::UpdateDeadline() {
    deadline_ = TimeClocked()
                    ? TicksPassed(origin_, IncrementsToRollOver() * Prescale() - prescale_)
                    : NeverDue;
}

} // namespace sim
