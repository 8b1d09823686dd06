#include "orb/core/views/goto_label_rows.h"

#include "orb/core/app/workspace.h"
#include "orb/core/loaders/debug_info.h"

namespace orb::views {

int GotoLabelRowCount(const app::Workspace& ws) {
    return static_cast<int>(loaders::CountLabels(ws));
}

std::string GotoLabelRowText(const app::Workspace& ws, int row) {
    return ws.LabelTable[static_cast<std::size_t>(row)].Name;
}

std::optional<int> GotoLabelLine(const app::Workspace& ws, int row) {
    if (row < 0 || row >= GotoLabelRowCount(ws))
        return std::nullopt;
    const std::int32_t line =
        loaders::LineOfAddress(ws, ws.LabelTable[static_cast<std::size_t>(row)].Address);
    if (line < 1)
        return std::nullopt;
    return line;
}

} // namespace orb::views
