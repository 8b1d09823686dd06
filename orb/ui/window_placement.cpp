#include "orb/ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace orb::ui {

namespace {

app::Placement PlacementOf(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// The frame around a shown window's client area; none before the window manager framed it.
bool FrameMargins(const QWidget& window, QMargins& margins) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    if (outer == inner)
        return false;
    margins = {inner.left() - outer.left(), inner.top() - outer.top(),
               outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    return true;
}

QSize FrameSize(const QMargins& m) {
    return {m.left() + m.right(), m.top() + m.bottom()};
}

} // namespace

std::vector<app::Placement> ScreenAreas() {
    std::vector<app::Placement> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.push_back(PlacementOf(primary->availableGeometry()));
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.push_back(PlacementOf(screen->availableGeometry()));
    }
    return screens;
}

void PlaceOver(QWidget& dialog, const QWidget* owner) {
    if (!owner)
        return;
    // The dialog's own frame once it has been shown, else the owner's (drawn by the same
    // window manager).
    QMargins margins;
    if (!FrameMargins(dialog, margins))
        FrameMargins(*owner, margins);
    dialog.adjustSize();
    const QSize frame = dialog.size() + FrameSize(margins);
    const app::Placement placed = app::CentredOver(
        {0, 0, frame.width(), frame.height()}, PlacementOf(owner->frameGeometry()), ScreenAreas());
    // move() places the frame's top-left corner.
    dialog.move(placed.Left, placed.Top);
}

QMargins LargestFrame(const QWidget& main) {
    QMargins largest;
    std::vector<const QWidget*> windows{&main};
    for (const QWidget* child : main.findChildren<QWidget*>())
        if (child->isWindow() && child->isVisible())
            windows.push_back(child);
    for (const QWidget* window : windows) {
        QMargins m;
        if (FrameMargins(*window, m))
            largest = {std::max(largest.left(), m.left()), std::max(largest.top(), m.top()),
                       std::max(largest.right(), m.right()),
                       std::max(largest.bottom(), m.bottom())};
    }
    return largest;
}

WindowPlacement::WindowPlacement(app::SettingsStore& settings, std::string_view key, Size size,
                                 QSize minimum)
    : settings_(settings), key_(key), size_(size), minimum_(minimum) {}

bool WindowPlacement::FrameOf(const QWidget& window, QMargins& margins) const {
    if (marginsKnown_) {
        margins = margins_;
        return true;
    }
    if (FrameMargins(window, margins))
        return true;
    // Not framed yet: the largest frame of the windows of the same owner, so that the frame
    // it gets is no larger than its placement.
    const QWidget* parent = window.parentWidget();
    if (!parent || !parent->window()->isVisible() || !FrameMargins(*parent->window(), margins))
        return false;
    margins = LargestFrame(*parent->window());
    return true;
}

void WindowPlacement::Restore(QWidget& window) {
    if (key_.empty())
        return;
    const app::Placement p = app::ParsePlacement(settings_.ReadText(key_));
    if (size_ == Size::Fixed) {
        const QRect frame = window.frameGeometry();
        const app::Placement placed =
            app::KeepOnScreen({p.Left, p.Top, frame.width(), frame.height()}, ScreenAreas());
        // move() places the frame's top-left corner once the frame is known.
        if (frame.topLeft() != QPoint(placed.Left, placed.Top))
            window.move(placed.Left, placed.Top);
        return;
    }
    QMargins margins;
    const bool framed = FrameOf(window, margins);
    // The stored size (the window's own where none is stored), then as the frame's size.
    const QSize extra = size_ == Size::Client ? FrameSize(margins) : QSize(0, 0);
    const QSize own = size_ == Size::Client ? window.size() : window.size() + FrameSize(margins);
    const QSize wanted(p.Width > 0 ? std::max(p.Width, minimum_.width()) : own.width(),
                       p.Height > 0 ? std::max(p.Height, minimum_.height()) : own.height());
    const QSize frame = wanted + extra;
    // A placement from another screen layout must not leave the window out of reach, nor
    // (for a view of the main window) put it over the main window's toolbar and status line.
    const app::Placement wantedFrame{p.Left, p.Top, frame.width(), frame.height()};
    const QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    const app::Placement placed = owner && owner->isVisible()
                                      ? app::FitOnScreenClearOf(wantedFrame, ScreenAreas(),
                                                                PlacementOf(owner->frameGeometry()))
                                      : app::FitOnScreen(wantedFrame, ScreenAreas());
    const QRect outer(placed.Left, placed.Top, placed.Width, placed.Height);
    const QRect client = outer.marginsRemoved(margins);
    if (framed) {
        // Exact even before the window's first showing, when Qt does not know its frame.
        window.setGeometry(client);
    } else {
        window.move(outer.topLeft());
        window.resize(client.size());
    }
}

void WindowPlacement::Store(QWidget& window) {
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    if (FrameMargins(window, margins_))
        marginsKnown_ = true;
    if (key_.empty())
        return;
    const QRect frame = window.frameGeometry();
    const QSize size = size_ == Size::Client ? window.size() : frame.size();
    // Losing a window's position is not worth a message while the window closes.
    (void)settings_.WriteText(
        key_, app::FormatPlacement(frame.x(), frame.y(), size.width(), size.height()));
}

} // namespace orb::ui
