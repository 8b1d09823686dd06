// What the virtual lists (code window, trace list, Goto Label) paint for one row: its text
// and the colour role of text and background. The Qt layer maps the roles onto the system
// palette and the fixed colours; rows are produced on demand and never stored.
#pragma once

#include <string>

namespace orb::views {

enum class ColourRole {
    Plain,               // window text on window (system colours)
    Breakpoint,          // white on maroon (128,0,0)
    ExecutionPoint,      // highlight text on green (0,128,0)
    ExecutionBreakpoint, // highlight text on blue (0,0,255)
    Highlight,           // highlight text on highlight (system colours)
};

struct ListRow {
    std::string Text;
    ColourRole Colour = ColourRole::Plain;
};

} // namespace orb::views
