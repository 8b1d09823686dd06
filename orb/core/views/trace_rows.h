// The trace list's rows: row i shows the record (TraceHead + i) mod 16384 of the trace ring
// with its address, the probe levels and the source line from the editor, or the bracketed
// disassembly where the address has none. Also the trace switch and the rows as printed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/result.h"

namespace orb {
class SourceEditor;
}

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::views {

inline constexpr std::string_view EnableTraceCaption = "Enable Trace";
inline constexpr std::string_view DisableTraceCaption = "Disable Trace";
inline constexpr std::size_t MaxTraceSourceText = 128;

int TraceRowCount(const app::Workspace& ws);
// The row's text; the source line text comes from editor (the disassembly without one).
std::string TraceRowText(const app::Workspace& ws, const SourceEditor* editor, int row);
// The source line a double click on the row selects, or nothing when its address has none.
std::optional<int> TraceRowSourceLine(const app::Workspace& ws, int row);
// Every row as the list shows it, one printed line each (File > Print of the trace list).
std::vector<std::string> TraceListLines(const app::Workspace& ws, const SourceEditor* editor);

// Activate: File > Print prints the trace list.
void ActivateTraceList(app::Workspace& ws);
// Hide: the window is not reopened with the project.
void HideTraceList(app::Workspace& ws);

// The switch's caption for the current TRACEEN: "Disable Trace" while on.
std::string_view TraceSwitchCaption(const app::Workspace& ws);
// The trace switch: TRACEEN flips and is written to ORB.INI.
app::Result ToggleTraceSwitch(app::Workspace& ws, app::SettingsStore& settings);

} // namespace orb::views
