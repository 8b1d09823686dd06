// ORB's start-up facts: where the program's files are (ProgramDir), the DEVICE.TBL
// checks that end the program when they fail, which external tools are present, and the
// clearing of all per-project state (NewWorkSpace). The Qt layer runs them in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orb/core/app/result.h"

namespace orb {
class UiPort;
}

namespace orb::app {

struct Workspace;
class SettingsStore;

inline constexpr std::string_view ApplicationTitle = "Brenmark Design Environment";
inline constexpr std::string_view SoftwareVersion = "2.10";
inline constexpr std::string_view DeviceTableVersion = "2.10";
inline constexpr std::string_view DeviceTableNotFoundText =
    "ORB Fatal error: DEVICE.TBL not found!";
inline constexpr std::string_view DeviceTableNotCurrentText =
    "ORB Fatal error: DEVICE.TBL not current!";
inline constexpr std::string_view StartHintText = "Use File.New Project or File.Open Project...";

// The external tools, looked for in ProgramDir and then on PATH.
inline constexpr std::string_view ToolKota = "skota";
inline constexpr std::string_view ToolMpasm = "mpasm";
inline constexpr std::string_view ToolMpc = "mpc";
inline constexpr std::string_view ToolCcsBaseline = "pcb";
inline constexpr std::string_view ToolCcsMidrange = "pcm";

struct ProgramDirInputs {
    std::optional<std::string> OrbHome; // $ORB_HOME when set and not empty
    std::string ExecutableDir;          // directory of the running executable
    std::string FallbackDataDir;        // e.g. the source tree's data/ for a build-tree run
};

// ORB_HOME when given; else the first of ExecutableDir, ExecutableDir/../share/orb and
// FallbackDataDir that holds DEVICE.TBL; else ExecutableDir (the start-up check then
// reports the table as not found). The result ends with '/'.
std::string DetermineProgramDir(const ProgramDirInputs& inputs);

// DetermineProgramDir for this process: $ORB_HOME, the directory of /proc/self/exe and
// the given fallback (the programs pass their source tree's data directory), which counts
// only while the executable lies inside buildTreeDir (when given): an installed program
// uses its own share/orb.
std::string FindProgramDir(std::string_view fallbackDataDir = {},
                           std::string_view buildTreeDir = {});

// The directory of the running executable (from /proc/self/exe); empty when unknown.
std::string ExecutableDir();

// True for a regular file that this process may execute.
bool IsExecutableFile(const std::string& path);

// Makes programDir the current directory (tools run there).
Result EnterProgramDir(std::string_view programDir);

enum class DeviceTableCheck { Ok, NotFound, NotCurrent };

// DEVICE.TBL must exist in programDir and its first line must be exactly "2.10".
DeviceTableCheck CheckDeviceTable(std::string_view programDir);
// The fatal message for a failed check (empty for Ok).
std::string_view DeviceTableCheckText(DeviceTableCheck check);

// Full path of an executable regular file named name in programDir or else in one of the
// directories of pathEnv (colon-separated; empty entries are skipped, never the current
// directory); empty when there is none.
std::string FindTool(std::string_view name, std::string_view programDir, std::string_view pathEnv);

// The search path for tools after ProgramDir: the directory of the running executable (a
// build tree keeps the tools it makes beside orb), then $PATH.
std::string ToolSearchPath();

// Sets HaveKota, HaveMpasm, HaveMpc and HaveCcs (pcb or pcm) from ws.ProgramDir and
// pathEnv; the one-argument form uses ToolSearchPath.
void DetectTools(Workspace& ws, std::string_view pathEnv);
void DetectTools(Workspace& ws);

// Clears all per-project state: breakpoints, watch list, symbols and labels, run and
// trace state; "untitled" source; NeedsBuild and NeedsBringUp set; View List unchecked
// and Search Again off in the command model.
void NewWorkSpace(Workspace& ws);

// The core steps of main window creation, after ProgramDir is known: emulator and tool
// flags cleared and the tools looked for, NewWorkSpace, ORB.INI brought up to date with
// the busy cursor shown, settings loaded, caption set. A failure to write ORB.INI, or a COM,
// BAUD or PRODID that does not read, is returned for the status line; ORB goes on with
// the defaults in memory.
Result PrepareMainWindow(Workspace& ws, SettingsStore& store, UiPort& ui);

} // namespace orb::app
