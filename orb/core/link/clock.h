// Monotonic time for the emulator link: deadlines, pacing pauses and fixed delays are all
// measured on a Clock so that they always end and so that tests can inject their own time.
// SteadyClock is the real one; every wait sleeps, nothing spins the processor.
#pragma once

#include <chrono>

namespace orb::link {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time; never jumps back and does not restart at midnight.
    virtual TimePoint Now() const = 0;
    // Blocks the calling thread for about d (never less).
    virtual void SleepFor(Duration d) = 0;
};

class SteadyClock final : public Clock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    void SleepFor(Duration d) override;
};

} // namespace orb::link
