// TMR2 with its period register PR2 (TMR2, PR2, T2CON): an 8-bit timer on the instruction
// clock through a 1/4/16 prescaler that resets to 0 on the increment after it equals PR2; the
// resets go through a 1-16 postscaler to TMR2IF, and they start the PWM periods of the CCP
// modules and clock the SSP's SPI master in its TMR2 mode. Kept as a count at an origin time.
#pragma once

#include <cstdint>

#include "sim/peripherals/bus.h"

namespace sim {

class Timer2 {
public:
    explicit Timer2(PeripheralBus& bus) : bus_(bus) {}

    void Reset(std::uint64_t now);

    std::uint8_t Read(std::uint64_t now);
    std::uint8_t Control() const { return control_; }
    std::uint8_t Period() const { return period_; }
    void Write(std::uint8_t value, std::uint64_t now);
    void WriteControl(std::uint8_t value, std::uint64_t now);
    void WritePeriod(std::uint8_t value, std::uint64_t now);

    // The latest reset (period start) at or before now; NeverDue when there was none.
    std::uint64_t LastReset(std::uint64_t now);
    // The time of the count-th reset after after; NeverDue when the timer is stopped.
    std::uint64_t ResetTime(std::uint64_t count, std::uint64_t after);
    unsigned Prescale() const;

    void Sleep(std::uint64_t now);
    void Wake(std::uint64_t now);

    // When TMR2IF next rises.
    std::uint64_t Deadline() const;
    void Advance(std::uint64_t now);

private:
    bool Running() const { return (control_ & 0x04) && !sleeping_; }
    unsigned Postscale() const { return ((control_ >> 3) & 0x0F) + 1u; }
    // Increments from the origin's count to the first reset.
    std::uint64_t StepsToFirstReset() const;
    std::uint64_t IncrementTime(std::uint64_t increments) const;
    void Sync(std::uint64_t now);

    PeripheralBus& bus_;
    std::uint8_t control_ = 0;
    std::uint8_t period_ = 0xFF;
    std::uint32_t count_ = 0;     // the value at origin_
    std::uint32_t prescale_ = 0;  // cycles counted towards the next increment
    std::uint32_t postscale_ = 0; // resets counted towards the next TMR2IF
    std::uint64_t origin_ = 0;
    std::uint64_t lastReset_ = NeverDue;
    bool sleeping_ = false;
};

} // namespace sim
