// TMR1: the 16-bit timer/counter of the mid-range parts (TMR1L, TMR1H, T1CON). It counts
// instruction cycles, rising edges of the T1CKI pin, or the ticks of its own 32 kHz crystal
// oscillator, through a 1-8 prescaler, and raises TMR1IF when it rolls over from FFFFh. Kept
// as a count at an origin time and worked out when looked at: nothing happens per cycle.
#pragma once

#include <cstdint>

#include "sim/peripherals/bus.h"

namespace sim {

class Timer1 {
public:
    explicit Timer1(PeripheralBus& bus) : bus_(bus) {}

    // The instruction clock (Fosc) and the crystal of the T1 oscillator, in Hz.
    void Configure(double oscillatorHz, double crystalHz);
    void Reset(bool powerOn, std::uint64_t now);

    std::uint8_t ReadLow(std::uint64_t now);
    std::uint8_t ReadHigh(std::uint64_t now);
    std::uint8_t Control() const { return control_; }
    // A write in cycle now holds for that cycle's increment already.
    void WriteLow(std::uint8_t value, std::uint64_t now);
    void WriteHigh(std::uint8_t value, std::uint64_t now);
    void WriteControl(std::uint8_t value, std::uint64_t now);

    std::uint16_t Value(std::uint64_t now);
    // A level change of T1CKI at now; true when it incremented the counter.
    bool ClockEdge(bool rising, std::uint64_t now);
    // The capture/compare modules' timer: the earliest time after after at which an increment
    // makes the counter equal value (NeverDue when it is not clocked by time).
    std::uint64_t TimeReaching(std::uint16_t value, std::uint64_t after);
    // The special event trigger at now: the counter's next increment clears it (no TMR1IF).
    void ClearOnNextIncrement(std::uint64_t now);

    void Sleep(std::uint64_t now);
    void Wake(std::uint64_t now);

    // When the counter next rolls over (NeverDue when that waits on the pin).
    std::uint64_t Deadline() const { return deadline_; }
    void Advance(std::uint64_t now) {
        if (deadline_ <= now) {
            Sync(now);
        }
    }

private:
    bool On() const { return control_ & 0x01; }
    bool ExternalClock() const { return control_ & 0x02; }
    bool Asynchronous() const { return control_ & 0x04; }
    bool Oscillator() const { return control_ & 0x08; }
    unsigned PrescaleShift() const { return (control_ >> 4) & 3; }
    unsigned Prescale() const { return 1u << PrescaleShift(); }
    // Counting by time (instruction clock or crystal) at the moment.
    bool TimeClocked() const;
    // Input ticks in [from, to) and the earliest time count ticks after from have passed.
    std::uint64_t InputTicks(std::uint64_t from, std::uint64_t to) const;
    std::uint64_t TicksPassed(std::uint64_t from, std::uint64_t count) const;
    // Folds the ticks up to now into the count (raising TMR1IF at the roll-over).
    void Sync(std::uint64_t now);
    // Adds increments; at is when the last of them happened.
    void Increment(std::uint64_t increments, std::uint64_t rollOverAt);
    // Increments from the origin until the counter rolls over.
    std::uint64_t IncrementsToRollOver() const;
    void SetValue(std::uint16_t value, std::uint64_t now);
    // The next roll-over again after a change of the count's origin, the clock or the mode;
    // counting on alone keeps it.
    void UpdateDeadline();

    PeripheralBus& bus_;
    std::uint8_t control_ = 0;
    std::uint32_t count_ = 0;    // the value at origin_
    std::uint32_t prescale_ = 0; // input ticks counted towards the next increment
    std::uint64_t origin_ = 0;
    bool clearNext_ = false; // the special event trigger waits for the next increment
    bool armed_ = false;     // a falling edge of T1CKI seen since the counter was enabled
    bool sleeping_ = false;
    // Crystal ticks per instruction cycle as a fraction.
    std::uint64_t crystalNum_ = 4 * 32768;
    std::uint64_t crystalDen_ = 4'000'000;
    std::uint64_t deadline_ = NeverDue;
};

} // namespace sim
