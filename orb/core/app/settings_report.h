// Reporting a failed ORB.INI write: the value is in use in memory but the file does not
// hold it, which the user is told on the status line (warning beep, error colour).
#pragma once

#include "orb/core/app/result.h"

namespace orb {
class UiPort;
}

namespace orb::app {

// Shows written's message when it failed; returns whether it succeeded.
bool ReportSettingsWrite(UiPort& ui, const Result& written);

// The first failure of two writes (a when both failed), for one report.
Result FirstFailure(Result a, Result b);

} // namespace orb::app
