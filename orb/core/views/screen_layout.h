// The layout of ORB's windows on one screen: the main window along the top, the editor
// large below it, the code window and special registers in a column at the right, and the
// other views in one or two rows under the editor, each as large as its content. All sizes
// are pixels; the rectangles returned are window frames (the window manager's decoration
// included), none overlapping another, except the error list when it has no room of its own.
#pragma once

#include "orb/core/app/settings_store.h"
#include "orb/core/views/register_grids.h"

namespace orb::views {

struct ScreenMetrics {
    app::Placement Screen;  // the usable area of the screen
    GridSize FrameExtra;    // a frame's width and height beyond its client area
    GridSize MainFrame;     // the main window's frame
    int LineHeight = 0;     // a line of text in the views' font
    int CharWidth = 0;      // a character of that font
    int ScrollBarWidth = 0; // a list's vertical scroll bar
    // The client areas that show each view's content whole.
    GridSize FileGrid;
    GridSize SpecialGrid;
    GridSize EepromGrid;
    int CodeWidth = 0; // the code window's widest line beside its scroll bar
    int CodeRowHeight = 0;
};

struct ScreenLayout {
    app::Placement Main, Editor, Code, SpecialRegisters, FileRegisters, Eeprom, Watch, Trace,
        ErrorList;
};

// Characters of an error message line the error list shows whole; lines of text each list
// (watch, trace, errors) shows.
inline constexpr int ErrorListColumns = 72;
inline constexpr int ListLines = 8;

ScreenLayout LayOutScreen(const ScreenMetrics& metrics);

} // namespace orb::views
