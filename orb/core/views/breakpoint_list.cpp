#include "orb/core/views/breakpoint_list.h"

#include <algorithm>

#include "orb/core/app/workspace.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/views/binary_text.h"

namespace orb::views {

std::string LabelWithOffset(const app::Workspace& ws, std::int32_t address) {
    const app::LabelRecord* nearest = nullptr;
    for (std::size_t i = 0; i + 1 < ws.LabelTable.size() && !ws.LabelTable[i].Name.empty(); ++i) {
        const app::LabelRecord& label = ws.LabelTable[i];
        if (label.Address <= address && (!nearest || label.Address > nearest->Address))
            nearest = &label;
    }
    if (!nearest)
        return {};
    const std::int32_t offset = address - nearest->Address;
    return offset == 0 ? nearest->Name : nearest->Name + "+" + std::to_string(offset);
}

std::vector<BreakpointRow> BreakpointRows(const app::Workspace& ws) {
    std::vector<BreakpointRow> rows;
    const auto listed = [&rows](std::int32_t address) {
        return std::any_of(rows.begin(), rows.end(),
                           [address](const BreakpointRow& r) { return r.Address == address; });
    };
    const std::size_t top = std::min<std::size_t>(ws.Device.ProgramTop, app::ProgramImageSize - 1);
    for (std::size_t a = 0; ws.Device.ProgramTop != 0 && a <= top; ++a) {
        const auto address = static_cast<std::int32_t>(a);
        if (ws.ProgramImage[a].Breakpoint != 1 || address == ws.CursorStopAddress)
            continue;
        rows.push_back({address, loaders::LineOfAddress(ws, address), {}});
    }
    // Lines flagged in the editor whose breakpoint is not planted yet (before a bring-up).
    std::vector<BreakpointRow> unplaced;
    for (std::size_t line = 1; line < ws.LineBreakpoints.size(); ++line) {
        if (ws.LineBreakpoints[line] != 1)
            continue;
        const auto number = static_cast<std::int32_t>(line);
        const std::int32_t address = loaders::AddressOfLine(ws, number);
        if (address >= 0 && listed(address))
            continue;
        (address >= 0 ? rows : unplaced).push_back({address, number, {}});
    }
    std::sort(rows.begin(), rows.end(),
              [](const BreakpointRow& a, const BreakpointRow& b) { return a.Address < b.Address; });
    rows.insert(rows.end(), unplaced.begin(), unplaced.end());
    for (BreakpointRow& row : rows)
        if (row.Address >= 0)
            row.Label = LabelWithOffset(ws, row.Address);
    return rows;
}

std::string BreakpointRowText(const BreakpointRow& row, const std::string& sourceText) {
    std::string text = row.Address >= 0 ? HexText(static_cast<unsigned>(row.Address), 4) : "----";
    if (!row.Label.empty())
        text += "  " + row.Label;
    if (row.Line >= 0)
        text += "  " + std::to_string(row.Line) + ": " + sourceText;
    return text;
}

BreakpointShows ShownByDoubleClick(const BreakpointRow& row, bool editorShowing, bool codeShowing) {
    if (row.Line >= 0 && editorShowing)
        return BreakpointShows::SourceLine;
    if (row.Address >= 0 && codeShowing)
        return BreakpointShows::CodeAddress;
    return BreakpointShows::Nothing;
}

} // namespace orb::views
