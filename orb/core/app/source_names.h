// The names ORB gives a project's source: "untitled" until it is first saved, the file name
// part shown in captions and tabs, and the editor window's caption.
#pragma once

#include <string>
#include <string_view>

namespace orb::app {

inline constexpr std::string_view UntitledName = "untitled";
inline constexpr std::string_view EditingCaption = "Editing";

// File name part of a path ("/w/BLINK.ASM" gives "BLINK.ASM").
std::string FileNamePart(std::string_view path);
// "Editing " + the file name part, or "Editing" for an untitled project.
std::string EditingCaptionFor(std::string_view sourceFileName);

} // namespace orb::app
