// The rows of the breakpoint list (View > Breakpoints): every breakpoint of the program with
// its code address, the label it lies in ("main+3") and its source line, in address order;
// a breakpoint on a line whose address is not known yet (no build since) comes last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb::app {
struct Workspace;
}

namespace orb::views {

struct BreakpointRow {
    std::int32_t Address = -1; // -1: the line has no code address yet
    std::int32_t Line = -1;    // -1: no source line (a program opened without its source)
    std::string Label;         // "name" or "name+offset"; empty before the first label
};

std::vector<BreakpointRow> BreakpointRows(const app::Workspace& ws);

// "0020  save_sum+0  47: <source text>", with the parts that are not known left out.
std::string BreakpointRowText(const BreakpointRow& row, const std::string& sourceText);

// What a double click on a row shows: its source line where the editor is showing and the
// row has one, else its code address where the code window is showing.
enum class BreakpointShows { Nothing, SourceLine, CodeAddress };
BreakpointShows ShownByDoubleClick(const BreakpointRow& row, bool editorShowing, bool codeShowing);

// The nearest label at or below a code address, with the distance from it.
std::string LabelWithOffset(const app::Workspace& ws, std::int32_t address);

} // namespace orb::views
