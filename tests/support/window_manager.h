// Waiting for the window manager in window tests on a real X server (under_x.sh). The manager
// maps, frames, places and moves a window in its own time, which a busy machine stretches to
// seconds: each wait here is for the condition a test checks, with a generous timeout, so that
// load makes a test slower and never wrong. Without a window manager (the offscreen platform)
// the frame waits ask only for the window to be exposed. Targets that use this link X11::xcb.
#pragma once

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <functional>

namespace orb::testing {

// Long enough for a window manager on a heavily loaded machine; a test that passes never
// waits for it.
inline constexpr int WindowManagerTimeoutMs = 60000;

// How still a frame must be before it counts as placed: the same geometry over this many looks
// in a row, this far apart, so that a move the manager has yet to make has had its turn.
inline constexpr int StableLooks = 8;
inline constexpr int StableLookMs = 50;

// Whether windows get a window manager's frame here: Qt on an X server.
inline bool UnderWindowManager() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Whether the window manager has told the window the size of its frame (_NET_FRAME_EXTENTS).
inline bool FrameExtentsSet(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* c = x11->connection();
    static constexpr char Name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof Name - 1, Name), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t extents = atom->atom;
    std::free(atom);
    if (extents == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, static_cast<xcb_window_t>(window.winId()),
                                                extents, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr);
    const bool set = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4 * 4;
    std::free(reply);
    return set;
}

// Whether the window has its frame, as far as Qt and the window manager are concerned.
inline bool Framed(const QWidget& window) {
    return !UnderWindowManager() ||
           (FrameExtentsSet(window) && window.frameGeometry() != window.geometry());
}

// Waits until window is exposed, framed and its frame geometry still (see StableLooks), and
// ready() (when given) holds all the while; false when that has not come about in timeoutMs.
// Without a window manager: exposed and ready().
inline bool WaitForPlaced(QWidget& window, const std::function<bool()>& ready = {},
                          int timeoutMs = WindowManagerTimeoutMs) {
    QElapsedTimer clock;
    clock.start();
    if (!QTest::qWaitForWindowExposed(&window, timeoutMs))
        return false;
    if (!UnderWindowManager()) // nothing moves a window behind the program's back
        return !ready || QTest::qWaitFor(ready, timeoutMs);
    QRect last;
    int still = 0;
    while (still < StableLooks) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(StableLookMs);
        const QRect now = window.frameGeometry();
        still = Framed(window) && now == last && (!ready || ready()) ? still + 1 : 0;
        last = now;
    }
    return true;
}

} // namespace orb::testing
