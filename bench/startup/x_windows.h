// The windows on the X display, looked at from outside the program that shows them (Xlib
// stays in its own file: its macros clash with Qt's names).
#pragma once

#include <memory>

class XWindows {
public:
    XWindows();
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    // Whether the display could be opened.
    bool Open() const;
    // Whether a viewable window on the display has exactly this title.
    bool Shows(const char* title);

private:
    struct Display;
    Display* display_;
};
