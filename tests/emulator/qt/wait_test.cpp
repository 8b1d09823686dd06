// The Qt window port's blocking wait: it sleeps in the event dispatcher until the watched
// descriptor has input or hangs up, a window event has been handled, or its limit passes.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>

#include "orb/ui/qt_ui_port.h"

namespace orb::testing {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Far beyond anything the cases wait for: a wait that lasts this long missed its wake-up.
constexpr auto Limit = 20s;

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe() {
        for (int fd : ends)
            if (fd >= 0)
                close(fd);
    }
    bool Readable() const {
        pollfd p{ends[0], POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }
    int ends[2] = {-1, -1};
};

TEST(QtWait, WakesForInputOnTheDescriptor) {
    ui::QtUiPort ui;
    Pipe line;
    QTimer::singleShot(30, [&] { ASSERT_EQ(write(line.ends[1], "x", 1), 1); });
    const auto start = Steady::now();
    // The timer's own event may end the first wait; input ends a later one.
    while (!line.Readable() && Steady::now() - start < Limit)
        EXPECT_TRUE(ui.WaitForEvents(line.ends[0],
                                     std::chrono::duration_cast<std::chrono::milliseconds>(Limit)));
    EXPECT_TRUE(line.Readable());
    EXPECT_LT(Steady::now() - start, Limit);

    // Input that is already there ends the wait at once.
    EXPECT_TRUE(ui.WaitForEvents(line.ends[0],
                                 std::chrono::duration_cast<std::chrono::milliseconds>(Limit)));
    EXPECT_LT(Steady::now() - start, Limit);
}

TEST(QtWait, WakesForAHangUp) {
    ui::QtUiPort ui;
    Pipe line;
    close(line.ends[1]);
    line.ends[1] = -1;
    const auto start = Steady::now();
    EXPECT_TRUE(ui.WaitForEvents(line.ends[0],
                                 std::chrono::duration_cast<std::chrono::milliseconds>(Limit)));
    EXPECT_LT(Steady::now() - start, Limit);
}

TEST(QtWait, HandlesAWindowEventAndReturns) {
    ui::QtUiPort ui;
    Pipe line;
    bool handled = false; // e.g. the Halt button's click
    QTimer::singleShot(20, [&] { handled = true; });
    const auto start = Steady::now();
    while (!handled && Steady::now() - start < Limit)
        ui.WaitForEvents(line.ends[0],
                         std::chrono::duration_cast<std::chrono::milliseconds>(Limit));
    EXPECT_TRUE(handled);
    EXPECT_LT(Steady::now() - start, Limit);
}

TEST(QtWait, EndsAtItsLimitWithNothingToDo) {
    ui::QtUiPort ui;
    Pipe line;
    EXPECT_TRUE(ui.WaitForEvents(line.ends[0], 20ms));
    EXPECT_TRUE(ui.WaitForEvents(-1, 20ms));
    EXPECT_FALSE(line.Readable());
}

} // namespace
} // namespace orb::testing
