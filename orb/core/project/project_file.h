// The project file: beside the source, with the source's name and the extension ".PRJ",
// it keeps which views were open, the watch list, the breakpoints and the project's own
// copy of the device, oscillator, editor and emulator settings. Lines end in CR LF. The
// reader also takes the older layout; a damaged file is read as far as it makes sense and
// never stops ORB. Writing replaces the file only once the new one is complete.
//
// Name rule: the source's extension is replaced by ".PRJ" (a source without one gets it
// appended). Linux names are case-sensitive, so when that file does not exist but the one
// ending in ".prj" does, the lower-case one is the project file, read and written.
//
// Hand-edited values outside their field: a watch entry past the 1023rd is dropped, a
// breakpoint line above 32768 is dropped, a setting number above 255 (or not a number)
// leaves the setting as ORB.INI has it, and a watch field above 65535 (or not a number)
// reads as 0.
#pragma once

#include <istream>
#include <string>

#include "orb/core/app/result.h"
#include "orb/core/app/workspace.h"

namespace orb::app {
class SettingsStore;
}

namespace orb::project {

using app::UntitledName;

// The project file of a source file (see the name rule above).
std::string ProjectFileName(const std::string& sourceFileName);

// The whole file text: the windows flagged in `open`, the watch entries up to the first
// empty name (at most 1023), the breakpoints of source lines 1..lineCount (at most 32768)
// and `settings`, the project's own (ws.Config unless a run has choices of its own).
std::string FormatProjectFile(const app::Workspace& ws, const app::Settings& settings,
                              const app::Workspace::ReopenFlags& open, int lineCount);

// Whether ws has a project file: a named project, not an Open Other file.
bool HasProjectFile(const app::Workspace& ws);

// Writes the project file of ws.SourceFileName. Nothing is written (and success returned)
// without one (see HasProjectFile). A failure names the file; the previous project file is
// then left as it was. A project file that could not be read (ws.UnreadableProjectFile) is
// refused while it is there: writing would replace the user's file with what ORB.INI says.
app::Result WriteProjectFile(const app::Workspace& ws, const app::Settings& settings,
                             const app::Workspace::ReopenFlags& open, int lineCount);

enum class ProjectRead {
    Skipped, // an Open Other file: nothing changed at all
    NoFile,  // no project file: the settings are those of ORB.INI
    Read,    // the file was read: apply it and look up the device
    // The file is there but could not be read (ws.UnreadableProjectFile says why): the
    // settings are ORB.INI's; apply them and look up the device.
    Unreadable,
};

// Loads the settings from ORB.INI, then the project file of ws.SourceFileName over them:
// window flags into ws.WindowReopenFlags, watch entries (flag 0), breakpoints and settings.
// Sets or clears ws.UnreadableProjectFile (not for an Open Other file).
ProjectRead ReadProjectFile(app::Workspace& ws, const app::SettingsStore& store);

// What the user is told when the project file could not be read: the file and the reason,
// and that the project goes on without it and never writes over it.
std::string UnreadableProjectText(const app::Workspace& ws);

// The reading of an opened project file (either layout) into ws.
void ParseProjectFile(std::istream& in, app::Workspace& ws);

} // namespace orb::project
