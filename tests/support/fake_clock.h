// A Clock for tests: sleeps return at once and only move the clock on (each one recorded),
// and Advance moves it by hand. With followRealTime the clock also runs with real time, so
// real waits (poll on a pseudo-terminal) still count while fixed delays cost nothing.
#pragma once

#include <chrono>
#include <vector>

#include "orb/core/link/clock.h"

namespace orb::testing {

class FakeClock : public link::Clock {
public:
    explicit FakeClock(bool followRealTime = false)
        : followRealTime_(followRealTime), realStart_(std::chrono::steady_clock::now()) {}

    link::TimePoint Now() const override {
        link::TimePoint t = link::TimePoint{} + std::chrono::hours(1) + offset_;
        if (followRealTime_)
            t += std::chrono::steady_clock::now() - realStart_;
        return t;
    }
    void SleepFor(link::Duration d) override {
        Sleeps.push_back(d);
        if (d > link::Duration::zero())
            offset_ += d;
    }
    void Advance(link::Duration d) { offset_ += d; }

    std::vector<link::Duration> Sleeps; // every SleepFor, in order

private:
    bool followRealTime_;
    std::chrono::steady_clock::time_point realStart_;
    link::Duration offset_{};
};

} // namespace orb::testing
