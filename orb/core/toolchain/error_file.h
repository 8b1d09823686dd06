// The build tools' error files: which file a source type's tool writes, the result code
// of CheckForAssembleErrors (clean, warnings, errors, no file), the lines the error list
// shows, and the source line a clicked error line names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orb {
class UiPort;
class SourceEditorPort;
} // namespace orb

namespace orb::app {
struct Workspace;
}

namespace orb::toolchain {

inline constexpr std::string_view KotaErrorFile = "crvnemu.err";
inline constexpr std::size_t ErrorCountChars = 128; // characters of a line tested when counting
inline constexpr std::size_t ErrorListChars = 255;  // characters of a line listed
inline constexpr std::size_t ErrorListCapacity = 32000;

inline constexpr std::string_view ErrorListCaption = "Error(s) in ";
inline constexpr std::string_view ErrorListHint = "Click line to show error in source";
inline constexpr std::string_view ErrorListPlacementKey = "ERROR";

enum AssembleErrors : int { NoErrors = 0, WarningsOnly = 1, HasErrors = 2, NoErrorFile = 3 };

// The error file of ws.Config.SourceType: crvnemu.err in KotaWorkingDir for KOTA, the
// source's ".ERR" (or ".err" when only that exists) for MPASM, MPC and CCS; empty for 4.
std::string ErrorFilePath(const app::Workspace& ws);

// Reads the error file and classifies it: KOTA counts lines holding "ERROR IN" (this
// case); MPASM, MPC and CCS count a line holding "ERROR" in any case as an error, and
// only otherwise one holding "WARNING" as a warning. A missing file is NoErrorFile, except
// for CCS and source type 4 (NoErrors).
int CheckForAssembleErrors(const app::Workspace& ws);

// The lines of the error list: for KOTA those holding "ERROR IN", otherwise every line;
// each cut to 255 characters, at most 32000; empty when there is no file.
std::vector<std::string> ReadErrorList(const app::Workspace& ws);

// Where a clicked error line points: the line (1 or more) and, where the tool's form
// names it, the file (as the line writes it; empty when the form names none).
struct ErrorPlace {
    int Line = 0;
    std::string File;
    bool operator==(const ErrorPlace&) const = default;
};

// The place a clicked error line names, or nothing.
// KOTA: the word right before the first colon. MPASM: the first decimal word before a
// colon that stands between blanks (or ends the line), so a drive letter's colon, colons
// in a path (with a blank before them or not) and the colons of the message are passed
// over; the file is the text between the kind ("Error[113]") and that number. MPC and
// CCS: the first decimal word before a colon (blanks between them allowed) that is not a
// drive letter's ("C:\" or "C:/"), so a colon in a path is passed over.
std::optional<ErrorPlace> ErrorLinePlace(int sourceType, std::string_view line);

// True when the file of an error line is the project's source: the same path (a relative
// one taken from the source's folder, where the tools run), or a Windows path whose file
// name is the source's without regard to case. An empty file stands for the source.
bool IsSourceFile(const app::Workspace& ws, std::string_view file);

// A click on an error line: the editor selects the line it names in the source; a line
// about another file selects nothing and says on the status line which file and line it
// is about; a line that names no place does nothing.
void ShowErrorLine(const app::Workspace& ws, UiPort& ui, SourceEditorPort& editors,
                   std::string_view line);

// "In macros.inc, line 7 (not the source)."
std::string OtherFileText(std::string_view file, int line);

} // namespace orb::toolchain
