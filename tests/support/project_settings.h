// A project's settings that all differ from the first-run defaults of ORB.INI, so that a
// project file written or read with them shows where a value came from.
#pragma once

#include "orb/core/app/settings.h"

namespace orb::testing {

inline void FillProjectSettings(app::Settings& s) {
    s.Tab = 4;
    s.Osc = 2;
    s.Wdt = true;
    s.Font = 12;
    s.Reset = 1;
    s.DeviceName = "F84";
    s.Hints = false;
    s.SourceType = 1;
    s.ComPort = 2;
    s.BaudIndex = 1;
    s.ProductId = app::ProductXX;
    s.Freq = "4000000";
    s.TraceEn = true;
    s.ExtBreak = true;
    s.ExtBreakEdge = true;
}

} // namespace orb::testing
