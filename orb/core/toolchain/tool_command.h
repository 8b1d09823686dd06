// The command line of the build tool for the project's source type: the program, the
// parameter text joined exactly as the tool table has it, and the argument vector it is
// started with. The text is split into words as a shell would, without any expansion:
// nothing in a file name or an options text can run a command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/text.h"

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::toolchain {

// The parameter text is split as app::SplitWords splits it.
using app::SplitWords;
using app::TextPiece;
using app::UnbalancedQuote;

struct ToolCommand {
    std::string Program;                // full path of the tool
    std::string Parameters;             // the parameter text, as the tool table joins it
    std::vector<std::string> Arguments; // the words it is started with
    std::string WorkingDir;             // where it is started
};

// The compiler options settings: COMPOP1 MPASM, COMPOP2 MPC, COMPOP3 CCS; absent is empty.
struct CompilerOptions {
    std::string Mpasm;
    std::string Mpc;
    std::string Ccs;
};
CompilerOptions ReadCompilerOptions(const app::SettingsStore& settings);
// The key of a source type's options (1 MPASM, 2 MPC, 3 CCS); null for KOTA and others.
const char* CompilerOptionsKey(int sourceType);
// The stored options of a source type; empty when it has none or the key is absent.
std::string StoredCompilerOptions(const app::SettingsStore& settings, int sourceType);

// The tool for ws.Config.SourceType (CCS by ws.CoreFamily), found in ProgramDir or on
// pathEnv; when it is in neither, Program is its name in ProgramDir, which then fails to
// start. KOTA runs in KotaWorkingDir; MPASM, MPC and CCS in the source's directory,
// because their sources include files from there and ProgramDir may be read-only.
// An empty Program for source type 4.
ToolCommand MakeToolCommand(const app::Workspace& ws, const CompilerOptions& options,
                            std::string_view pathEnv);

// ProgramDir when this process may write there, else the source's directory: where KOTA
// runs and writes crvnemu.err.
std::string KotaWorkingDir(const app::Workspace& ws);

// The directory part of a path, "." for a bare name.
std::string DirectoryOf(std::string_view path);

} // namespace orb::toolchain
