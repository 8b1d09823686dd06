// The build tools' error files: which file a source type's tool writes, the result code
// of CheckForAssembleErrors (clean, warnings, errors, no file), the lines the error list
// shows, and the source line a clicked error line names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The source line (1 or more) that a clicked error line names, or nothing.
// KOTA: the word right before the first colon. MPASM: the word before the first " : "
// (a blank, then the colon), so a drive letter's colon, a colon in a Linux path and the
// colons and numbers of the message are passed over. MPC and CCS: the word before the
// first colon that is not a drive letter's ("C:\" or "C:/"), blanks before it allowed.
std::optional<int> ErrorLineNumber(int sourceType, std::string_view line);

} // namespace orb::toolchain
