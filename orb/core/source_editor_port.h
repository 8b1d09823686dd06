// The source editor as the rest of ORB sees it, a port of its own beside the UI port: the
// project commands write the source through it, the build refreshes it, the error list,
// Goto Label and the trace list move its caret or read its lines, and Add Watch takes its
// selection. The editor window implements SourceEditor; SourceEditorPort finds it, since
// the window is made after the core objects that use it.
#pragma once

#include <string>

#include "orb/core/app/result.h"

namespace orb {

class SourceEditor {
public:
    virtual ~SourceEditor() = default;

    // Writes the source view's text to path through a temporary file that replaces it only
    // when complete; the previous file is kept as path with the extension "BAK".
    virtual app::Result WriteSource(const std::string& path) = 0;
    // Lines (paragraphs) of the source text.
    virtual int LineCount() const = 0;
    // The text of source line `line` (1-based) without its line end; empty outside the text.
    virtual std::string LineText(int line) const = 0;
    // Moves the caret of the source view to the start of `line`; `select` selects the whole
    // line, `takeFocus` gives the editor window the keyboard focus.
    virtual void GoToLine(int line, bool select, bool takeFocus) = 0;
    // The selected text of the view shown, empty when nothing is selected.
    virtual std::string SelectedText() const = 0;
    // Applies the FONT and TAB settings to the views (Project Info, the project file).
    virtual void ApplyFontAndTab() = 0;
    // Redraws the tab set from Workspace::EditorTabCaptions and selects the first tab.
    virtual void RefreshTabs() = 0;
    // After a build: caption, the CursorAddr and Cycles panels cleared, the listing
    // reloaded when View > List is checked.
    virtual void AfterBuild() = 0;
};

// Where the core finds the source editor.
class SourceEditorPort {
public:
    virtual ~SourceEditorPort() = default;
    // The source editor window, once it exists; null before (and in tests without one).
    virtual SourceEditor* Editor() = 0;
};

} // namespace orb
