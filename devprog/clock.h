// The time base of the port transactions: a monotonic clock that can wait until a given time.
// The programmer link waits for its 10 us slots through this interface, so tests can inject a
// clock that jumps instead of waiting.
#pragma once

#include <chrono>

namespace devprog {

using Nanoseconds = std::chrono::nanoseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Time since an arbitrary fixed start.
    virtual Nanoseconds Now() const = 0;
    // Returns no earlier than `time`.
    virtual void WaitUntil(Nanoseconds time) = 0;
};

// The host's monotonic clock. Waits sleep while the time is far and spin on the clock for the
// last stretch, so a wait of a few microseconds ends close to its time.
class SteadyClock : public Clock {
public:
    Nanoseconds Now() const override;
    void WaitUntil(Nanoseconds time) override;
};

} // namespace devprog
