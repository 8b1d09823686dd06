// The save-changes question asked before unsaved source text would be left: by New, Open
// and Open Other, by the editor's close check and by closing ORB. One question, one text.
#pragma once

#include <functional>
#include <string_view>

namespace orb {
class UiPort;
}

namespace orb::app {

struct Workspace;

inline constexpr std::string_view SaveChangesText = "Save changes to ";

// When Modified: question beep and "Save changes to " + SourceFileName with Yes, No and
// Cancel. False on Cancel, and after Yes when save() could not save (so that the unsaved
// text is not thrown away); true otherwise. Modified is left as save() leaves it.
bool ConfirmSaveChanges(Workspace& ws, UiPort& ui, const std::function<bool()>& save);

} // namespace orb::app
