// The editor window's rules: the status event (the Row:Column and address panels, the
// changed-text bookkeeping; the breakpoint flags follow their lines in line_tracking.h), the line
// colours, markers, the CycleTotal click and the Show, Hide, Activate, tab and close steps.
// The window reports what the text view did; these functions decide what follows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/workspace.h"
#include "orb/core/ui_port.h"

namespace orb::editor {

inline constexpr std::string_view HintRowColumn = "Row:Column";
inline constexpr std::string_view HintExecutionAddress = "Execution Address";
inline constexpr std::string_view HintCycles = "Cycles:Time";
inline constexpr std::string_view HintCycleTotal = "Total Cycles, click to 0";
inline constexpr std::string_view HintStopwatch = "Stopwatch: Cycles:Time, click to 0";
inline constexpr std::string_view ClosedStatusText = "Use File.New Project or File.Open Project...";
inline constexpr std::string_view ReadyText = "Ready.";
inline constexpr std::string_view PlacementKey = "EDIT";
inline constexpr std::string_view ListingExtension = ".LST";

// The editor's limits: a file beyond them is still opened whole (nothing is cut), with a
// warning, and saved with every character.
inline constexpr int MaxEditorLines = 100000;
inline constexpr int MaxSourceLineLength = 132;
// A line that the error list or the trace list shows is selected up to this column.
inline constexpr int SelectedLineColumns = 80;

using app::EditingCaption;
using app::EditingCaptionFor;
using app::FileNamePart;
using app::UntitledName;

// What the source view reports after a caret move or a text change.
struct StatusReport {
    int Line = 1;             // caret line, from 1
    int Column = 1;           // caret column, from 1
    int LineCount = 1;        // lines of the source view now
    bool TextChanged = false; // the view's own changed mark is set
};

// The status panels of the editor window.
struct Panels {
    std::string EdStat;
    std::string CursorAddr;
};

// The state the status event keeps between two reports.
class StatusTracker {
public:
    // Taken at Show: the line count of the freshly loaded source.
    void Reset(int lineCount, app::Workspace& ws);
    const Panels& PanelTexts() const { return panels_; }
    // Clears CursorAddr (after a build, at Show).
    void ClearAddress() { panels_.CursorAddr.clear(); }

    // The status event. Notes the line count (true is returned when it changed: the view
    // must repaint), records a change (caption, NeedsBuild, Modified, the Save commands;
    // the caller clears the view's changed mark), updates the panels and EditorLine.
    bool OnStatus(const StatusReport& report, app::Workspace& ws, UiPort& ui);

private:
    int lastLineCount_ = 1;
    Panels panels_;
};

// "%d:%d" and "%Xh" (26 gives "1Ah").
std::string RowColumnText(int line, int column);
std::string AddressText(std::int32_t address);

// The colours of a source line, decided at paint time.
enum class LineColour {
    Normal,
    HaltOnBreakpoint, // white on blue
    Halt,             // white on green
    Breakpoint,       // white on maroon
};
struct Rgb {
    int R = 0;
    int G = 0;
    int B = 0;
};
inline constexpr Rgb LineText{255, 255, 255};
inline constexpr Rgb HaltOnBreakpointBackground{0, 0, 255};
inline constexpr Rgb HaltBackground{0, 128, 0};
inline constexpr Rgb BreakpointBackground{128, 0, 0};

LineColour LineColourOf(const app::Workspace& ws, int line);
bool HasBreakpoint(const app::Workspace& ws, int line);
// The lines (1-based, of a text of lineCount lines) that hold a breakpoint, in order: the
// breakpoint margin's marks.
std::vector<int> BreakpointLines(const app::Workspace& ws, int lineCount);
// The lines of a text of lineCount lines drawn in a colour of their own (breakpoints and
// the execution point), with that colour.
std::map<int, LineColour> ColouredLines(const app::Workspace& ws, int lineCount);

// Toggle Marker: with the marker on the caret's line it is removed, otherwise it is placed
// there (leaving its previous place). markerLine is -1 while the marker is not set.
enum class MarkerToggle { Remove, Place };
inline constexpr int MarkerCount = 4;
MarkerToggle ToggleMarker(int markerLine, int caretLine);

// Go to Line: the line a typed number names in a text of lineCount lines (a number past the
// end names the last line); nothing for a text that is no line number.
inline constexpr std::string_view GotoLineCaption = "Go to Line";
std::optional<int> GotoLineTarget(std::string_view typed, int lineCount);

// A click on the CycleTotal panel: TotalCycles and the panel go to 0.
void ResetCycleTotal(app::Workspace& ws);

// Show, after the window loaded the source (loaded: it came from SourceFileName): the
// views, Modified, the caption and the commands.
void EditorShown(app::Workspace& ws, UiPort& ui, bool loaded);
// Hide steps: writeProjectFile, DisableRunCommands, the project items off, every other
// view hidden, the closing status text. Placement is the window's.
void EditorHidden(app::Workspace& ws, UiPort& ui, const std::function<void()>& writeProjectFile);
// Activate: PrintSource, DebugFocus and (unless Busy, or a report is held on the status
// line) "Ready." or "Halted at XXXX.".
void EditorActivated(app::Workspace& ws, UiPort& ui);
// Tab change: tab 0 shows the source view, any other the listing.
void EditorTabChanged(app::Workspace& ws, int tab);

// The close query: refused while Busy; with unsaved changes the save question (Yes saves
// through saveProject and closes when it succeeds). Modified is cleared when the answer
// lets the window close.
bool EditorCloseQuery(app::Workspace& ws, UiPort& ui,
                      const std::function<bool(bool saveAs)>& saveProject);

// The screen area of a maximised editor beside the main window strip.
struct Rect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};
Rect MaximisedEditorRect(const Rect& screen, const Rect& mainWindow);

} // namespace orb::editor
