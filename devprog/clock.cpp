#include "devprog/clock.h"

#include <cerrno>
#include <ctime>

namespace devprog {

namespace {

// Below this a sleep costs more than it saves: the scheduler wakes late by about this much.
constexpr Nanoseconds SpinWindow{50'000};

} // namespace

Nanoseconds SteadyClock::Now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanoseconds{static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec};
}

void SteadyClock::WaitUntil(Nanoseconds time) {
    Nanoseconds sleepUntil = time - SpinWindow;
    if (Now() < sleepUntil) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(sleepUntil.count() / 1'000'000'000LL);
        ts.tv_nsec = static_cast<long>(sleepUntil.count() % 1'000'000'000LL);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (Now() < time) {
    }
}

} // namespace devprog
