#include "orb/core/app/settings_report.h"

#include <utility>

#include "orb/core/ui_port.h"

namespace orb::app {

bool ReportSettingsWrite(UiPort& ui, const Result& written) {
    if (written)
        return true;
    Refuse(ui, written.Message);
    return false;
}

Result FirstFailure(Result a, Result b) {
    return a ? std::move(b) : std::move(a);
}

} // namespace orb::app
