// Opening a program without its source (a COD, HEX or OBJ file): a fresh workspace, the
// file's kind, the device looked up, then the load and bring-up of LoadFileOnly. The menus
// and buttons of Open Other mode are the project commands' (project::Project::OpenOther).
#pragma once

#include <functional>
#include <string>

#include "orb/core/debug/debugger.h"

namespace orb::debug {

inline constexpr const char* TextLoading = "Loading...";
inline constexpr const char* TextEnterDeviceData = "Enter device data.";
inline constexpr const char* TextMustChooseDevice = "You must choose device data to continue!";

// COD, HEX or OBJ by the file's extension (any case); None for anything else.
app::OtherFile OtherFileKindOf(const std::string& path);

// False, with the reason in the status line, when the file is of no known kind, does not
// exist, no device is chosen, or the load failed. When DEVICE is empty, chooseDevice (the
// Project Information dialog, true on OK) is asked for one; without it the file is refused.
bool OpenProgramFile(app::Workspace& ws, UiPort& ui, Debugger& debugger, const std::string& path,
                     const std::function<bool()>& chooseDevice = {});

} // namespace orb::debug
