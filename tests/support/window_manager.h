// Waiting for the window manager in window tests on a real X server (under_x.sh). The manager
// maps, frames, places and moves a window in its own time, which a busy machine stretches to
// seconds: each wait here is for the condition a test checks, with a generous timeout, so that
// load makes a test slower and never wrong. Without a window manager (the offscreen platform)
// the frame waits ask only for the window to be exposed. Where a window is on the screen is
// asked of the X server itself, whose answer is what the user sees. Targets that use this link
// X11::xcb.
#pragma once

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>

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

// The frame's size as the window manager has told the window (_NET_FRAME_EXTENTS: left,
// right, top, bottom); nothing while it has not.
inline std::optional<QMargins> FrameExtentsOf(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    static constexpr char Name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof Name - 1, Name), nullptr);
    if (!atom)
        return std::nullopt;
    const xcb_atom_t extents = atom->atom;
    std::free(atom);
    if (extents == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, static_cast<xcb_window_t>(window.winId()),
                                                extents, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr);
    std::optional<QMargins> margins;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4 * 4) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        margins = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                           static_cast<int>(v[3]));
    }
    std::free(reply);
    return margins;
}

// The window's client area where the X server has it on the root window, which is what the
// user sees: Qt's own idea of a window it has shown and hidden again can lag behind or even
// lose its size. Empty when the server does not say.
inline QRect ServerGeometry(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return {};
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry)
        return {};
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr);
    QRect client;
    if (at)
        client = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    std::free(at);
    std::free(geometry);
    return client;
}

// The same with the frame around it, as the frame extents say; empty while there is none.
inline QRect ServerFrameGeometry(const QWidget& window) {
    const std::optional<QMargins> extents = FrameExtentsOf(window);
    const QRect client = ServerGeometry(window);
    return extents && !client.isNull() ? client.marginsAdded(*extents) : QRect();
}

// Waits until window is exposed, framed (its frame extents set) with its frame still on the
// server (see StableLooks), and ready() (when given) holds all the while; false when that has
// not come about in timeoutMs. Without a window manager: exposed and ready().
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
        const QRect now = ServerFrameGeometry(window);
        still = !now.isNull() && now == last && (!ready || ready()) ? still + 1 : 0;
        last = now;
    }
    return true;
}

} // namespace orb::testing
