#include "bench/startup/x_windows.h"

#include <X11/Xlib.h>

#include <string>

struct XWindows::Display {
    ::Display* Connection;
};

namespace {

bool HasWindow(::Display* display, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, w, &name) && name) {
        const bool match = std::string(name) == title;
        XFree(name);
        XWindowAttributes attributes{};
        if (match && XGetWindowAttributes(display, w, &attributes) &&
            attributes.map_state == IsViewable)
            return true;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = HasWindow(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

} // namespace

XWindows::XWindows() : display_(new Display{XOpenDisplay(nullptr)}) {}

XWindows::~XWindows() {
    if (display_->Connection)
        XCloseDisplay(display_->Connection);
    delete display_;
}

bool XWindows::Open() const {
    return display_->Connection != nullptr;
}

bool XWindows::Shows(const char* title) {
    return display_->Connection &&
           HasWindow(display_->Connection, DefaultRootWindow(display_->Connection), title);
}
