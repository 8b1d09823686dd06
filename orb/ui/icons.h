// ORB's own pictures: the glyphs of the main window's speed buttons and the program icon,
// drawn with QPainter at start-up (no image files). Disabled buttons grey them out
// through QIcon's own disabled mode.
#pragma once

#include <QIcon>

namespace orb::ui {

enum class Glyph {
    Open,
    Save,
    Build,
    Go,
    Halt,
    Step,
    StepOver,
    Animate,
    SetPC,
    Reset,
    AddWatch,
};

QIcon GlyphIcon(Glyph glyph);

// A chip on a circuit board: the window icon and the About box picture.
QIcon ProgramIcon();

} // namespace orb::ui
