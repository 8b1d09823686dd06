// The Goto Label list: one row per label of LabelTable up to its end mark, and the source
// line a click on a row takes the editor's caret to.
#pragma once

#include <optional>
#include <string>

namespace orb::app {
struct Workspace;
}

namespace orb::views {

int GotoLabelRowCount(const app::Workspace& ws);
std::string GotoLabelRowText(const app::Workspace& ws, int row);
// The line of the label's address, or nothing for a row outside the list or an address
// without a source line.
std::optional<int> GotoLabelLine(const app::Workspace& ws, int row);

} // namespace orb::views
