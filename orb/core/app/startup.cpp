#include "orb/core/app/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "orb/core/app/device_table.h"
#include "orb/core/app/regular_file.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/text.h"
#include "orb/core/app/workspace.h"
#include "orb/core/ui_port.h"

namespace orb::app {

namespace {

namespace fs = std::filesystem;

// The longest first line that is read when checking the table's version.
constexpr std::size_t VersionLineLimit = 255;

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

bool HoldsDeviceTable(const std::string& dir) {
    return !dir.empty() && IsRegularFile(DeviceTablePath(dir));
}

} // namespace

std::string ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

bool IsExecutableFile(const std::string& path) {
    return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

std::string DetermineProgramDir(const ProgramDirInputs& inputs) {
    if (inputs.OrbHome && !inputs.OrbHome->empty())
        return WithSlash(*inputs.OrbHome);
    const std::string candidates[] = {
        inputs.ExecutableDir,
        inputs.ExecutableDir.empty() ? std::string()
                                     : WithSlash(inputs.ExecutableDir) + "../share/orb",
        inputs.FallbackDataDir,
    };
    for (const std::string& dir : candidates) {
        if (HoldsDeviceTable(dir))
            return WithSlash(fs::path(dir).lexically_normal().string());
    }
    return inputs.ExecutableDir.empty() ? std::string("./") : WithSlash(inputs.ExecutableDir);
}

std::string FindProgramDir(std::string_view fallbackDataDir, std::string_view buildTreeDir) {
    ProgramDirInputs inputs;
    if (std::string home = EnvText("ORB_HOME"); !home.empty())
        inputs.OrbHome = std::move(home);
    inputs.ExecutableDir = ExecutableDir();
    if (inputs.ExecutableDir.empty())
        inputs.ExecutableDir = ".";
    // An installed copy never reaches back into the tree it was built from.
    const std::string tree = WithSlash(std::string(buildTreeDir));
    if (buildTreeDir.empty() || WithSlash(inputs.ExecutableDir).starts_with(tree))
        inputs.FallbackDataDir = std::string(fallbackDataDir);
    return DetermineProgramDir(inputs);
}

Result EnterProgramDir(std::string_view programDir) {
    std::string dir(programDir);
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (::chdir(dir.c_str()) != 0)
        return Result::Failure("Cannot change to directory " + dir + ": " + std::strerror(errno));
    return Result::Success();
}

DeviceTableCheck CheckDeviceTable(std::string_view programDir) {
    const std::string path = DeviceTablePath(programDir);
    // The type is checked before opening: opening a FIFO would wait for a writer forever.
    std::ifstream in;
    if (!OpenRegularFile(path, in, true))
        return DeviceTableCheck::NotFound;
    char head[VersionLineLimit + 2];
    in.read(head, sizeof head);
    std::string_view first(head, static_cast<std::size_t>(in.gcount()));
    first = first.substr(0, first.find('\n'));
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    return first == DeviceTableVersion ? DeviceTableCheck::Ok : DeviceTableCheck::NotCurrent;
}

std::string_view DeviceTableCheckText(DeviceTableCheck check) {
    switch (check) {
    case DeviceTableCheck::NotFound:
        return DeviceTableNotFoundText;
    case DeviceTableCheck::NotCurrent:
        return DeviceTableNotCurrentText;
    case DeviceTableCheck::Ok:
        break;
    }
    return {};
}

std::string FindTool(std::string_view name, std::string_view programDir, std::string_view pathEnv) {
    std::string inProgramDir = WithSlash(std::string(programDir)) + std::string(name);
    if (!programDir.empty() && IsExecutableFile(inProgramDir))
        return inProgramDir;
    while (!pathEnv.empty()) {
        std::size_t colon = pathEnv.find(':');
        std::string_view dir = pathEnv.substr(0, colon);
        pathEnv = colon == std::string_view::npos ? std::string_view() : pathEnv.substr(colon + 1);
        // An empty entry would mean the current directory: never search it.
        if (dir.empty())
            continue;
        std::string candidate = WithSlash(std::string(dir)) + std::string(name);
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

void DetectTools(Workspace& ws, std::string_view pathEnv) {
    auto present = [&](std::string_view tool) {
        return !FindTool(tool, ws.ProgramDir, pathEnv).empty();
    };
    ws.HaveKota = present(ToolKota);
    ws.HaveMpasm = present(ToolMpasm);
    ws.HaveMpc = present(ToolMpc);
    ws.HaveCcs = present(ToolCcsBaseline) || present(ToolCcsMidrange);
}

std::string ToolSearchPath() {
    const std::string exeDir = ExecutableDir();
    const std::string path = EnvText("PATH");
    return exeDir.empty() ? path : exeDir + ":" + path;
}

void DetectTools(Workspace& ws) {
    DetectTools(ws, ToolSearchPath());
}

void NewWorkSpace(Workspace& ws) {
    ws.LineBreakpoints.fill(0);
    ws.WatchTable.fill({});
    ws.SymbolTable.fill({});
    ws.LabelTable.fill({});

    ws.SourceFileName = std::string(UntitledName);
    ws.Modified = false;
    ws.Busy = false;
    ws.Animating = false;
    ws.SteppingOver = false;
    ws.DiscountBreakCycle = false;
    ws.WindowReopenFlags = {};
    ws.OtherFileKind = OtherFile::None;
    ws.Target.TotalCycles = 0;
    ws.Trace.TraceHead = 0;
    ws.Trace.TraceCount = 0;
    ws.NeedsBuild = true;
    ws.NeedsBringUp = true;
    ws.Commands[Command::EditSearchAgain].Enabled = false;
    ws.Commands[Command::ViewList].Checked = false;
}

Result PrepareMainWindow(Workspace& ws, SettingsStore& store, UiPort& ui) {
    ws.HaveKota = ws.HaveMpasm = ws.HaveMpc = ws.HaveCcs = false;
    ws.EmulatorFound = false;
    ws.TraceAvailable = false;
    DetectTools(ws);
    NewWorkSpace(ws);

    ui.SetBusyCursor(true);
    Result written = store.EnsureDefaults();
    ui.SetBusyCursor(false);

    const Result loaded = store.LoadSettings(ws.Config);
    ui.SetCaption(ApplicationTitle);
    if (!written && !loaded)
        return Result::Failure(written.Message + "; " + loaded.Message);
    return written ? loaded : written;
}

} // namespace orb::app
