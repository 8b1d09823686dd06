// Where a window was: its ORB.INI placement applied when the window is shown, kept on a
// visible screen, and written back when it is hidden. The stored left and top are the
// frame's; the stored width and height measure the client area or the frame, per window.
#pragma once

#include <QMargins>
#include <QSize>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/settings_store.h"

class QWidget;

namespace orb::ui {

// The usable areas of the screens, the primary first.
std::vector<app::Placement> ScreenAreas();

// Moves a dialog about to be shown so that its frame is centred over owner's (the window
// it serves), wholly on a screen. Nothing without an owner.
void PlaceOver(QWidget& dialog, const QWidget* owner);

// The largest frame the window manager has drawn around main or one of the windows it owns
// (a resizable window's may be larger than the fixed main window's: a grip along its
// bottom), side by side; none before main is framed.
QMargins LargestFrame(const QWidget& main);

class WindowPlacement {
public:
    enum class Size {
        Client, // width and height of the client area
        Frame,  // width and height of the frame
        Fixed,  // the frame's, stored only: the window keeps its own size
    };

    // No key: nothing is read or written. A stored width or height of 0 keeps the
    // window's own; a smaller one than minimum is raised to it.
    WindowPlacement(app::SettingsStore& settings, std::string_view key, Size size,
                    QSize minimum = QSize(0, 0));

    // Places window as stored, moved (and, unless Fixed, shrunk) onto a screen.
    void Restore(QWidget& window);
    // Writes where window is, restored from minimised first.
    void Store(QWidget& window);

private:
    app::SettingsStore& settings_;
    std::string key_;
    Size size_;
    QSize minimum_;
    // The window manager's frame around the client area, once seen.
    QMargins margins_;
    bool marginsKnown_ = false;

    // The frame around window: the one seen when it was last hidden, else its own when
    // framed, else the main window's (drawn by the same window manager); false when none
    // is known yet.
    bool FrameOf(const QWidget& window, QMargins& margins) const;
};

} // namespace orb::ui
