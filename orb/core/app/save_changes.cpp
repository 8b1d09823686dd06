#include "orb/core/app/save_changes.h"

#include <string>

#include "orb/core/app/workspace.h"
#include "orb/core/ui_port.h"

namespace orb::app {

bool ConfirmSaveChanges(Workspace& ws, UiPort& ui, const std::function<bool()>& save) {
    if (!ws.Modified)
        return true;
    ui.Beep(BeepKind::Question);
    const MessageAnswer answer =
        ui.MessageBox(std::string(SaveChangesText) + ws.SourceFileName, {},
                      MessageIcon::Confirmation, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Cancel)
        return false;
    return answer == MessageAnswer::No || save();
}

} // namespace orb::app
