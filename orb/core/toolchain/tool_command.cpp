#include "orb/core/toolchain/tool_command.h"

#include <unistd.h>

#include <filesystem>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/workspace.h"

namespace orb::toolchain {

namespace {

constexpr std::string_view MpasmBefore = " /q ";
constexpr std::string_view MpasmAfter = " /e+ ";
constexpr std::string_view MpasmGap = " ";
constexpr std::string_view MpcAfter = " +e +dINHX8M +l ";
constexpr std::string_view CcsBefore = "-C ";

std::string Join(const std::vector<TextPiece>& pieces) {
    std::string text;
    for (const TextPiece& p : pieces)
        text += p.Text;
    return text;
}

} // namespace

const char* CompilerOptionsKey(int sourceType) {
    static const char* const keys[] = {nullptr, "COMPOP1", "COMPOP2", "COMPOP3"};
    return sourceType >= 0 && sourceType < 4 ? keys[sourceType] : nullptr;
}

std::string StoredCompilerOptions(const app::SettingsStore& settings, int sourceType) {
    const char* key = CompilerOptionsKey(sourceType);
    if (!key)
        return {};
    std::string text = settings.ReadLongText(key);
    return text == app::MissingText ? std::string() : text;
}

CompilerOptions ReadCompilerOptions(const app::SettingsStore& settings) {
    return {StoredCompilerOptions(settings, 1), StoredCompilerOptions(settings, 2),
            StoredCompilerOptions(settings, 3)};
}

std::string DirectoryOf(std::string_view path) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? std::string(".") : dir;
}

std::string KotaWorkingDir(const app::Workspace& ws) {
    return ::access(ws.ProgramDir.c_str(), W_OK) == 0 ? ws.ProgramDir
                                                      : DirectoryOf(ws.SourceFileName);
}

ToolCommand MakeToolCommand(const app::Workspace& ws, const CompilerOptions& options,
                            std::string_view pathEnv) {
    const std::string_view source = ws.SourceFileName;
    std::string_view tool;
    std::vector<TextPiece> pieces;
    switch (ws.Config.SourceType) {
    case 0:
        tool = app::ToolKota;
        pieces = {{source, true}};
        break;
    case 1:
        tool = app::ToolMpasm;
        pieces = {{MpasmBefore}, {options.Mpasm}, {MpasmAfter}, {MpasmGap}, {source, true}};
        break;
    case 2:
        tool = app::ToolMpc;
        pieces = {{source, true}, {MpcAfter}, {options.Mpc}};
        break;
    case 3:
        tool = ws.CoreFamily == app::CoreFamilyKind::Baseline12 ? app::ToolCcsBaseline
                                                                : app::ToolCcsMidrange;
        pieces = {{CcsBefore}, {source, true}, {options.Ccs}};
        break;
    default:
        return {};
    }
    ToolCommand command;
    command.Program = app::FindTool(tool, ws.ProgramDir, pathEnv);
    if (command.Program.empty())
        command.Program = ws.ProgramDir + std::string(tool);
    command.Parameters = Join(pieces);
    command.Arguments = SplitWords(pieces);
    command.WorkingDir = ws.Config.SourceType == 0 ? KotaWorkingDir(ws) : DirectoryOf(source);
    return command;
}

} // namespace orb::toolchain
