#include "orb/core/link/clock.h"

#include <thread>

namespace orb::link {

void SteadyClock::SleepFor(Duration d) {
    if (d > Duration::zero())
        std::this_thread::sleep_for(d);
}

} // namespace orb::link
