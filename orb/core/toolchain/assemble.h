// Building the project's source: Assemble saves it, starts the build tool of its source
// type, keeps the windows alive until the tool has ended, reads the error file, reports
// the outcome and, after a good build, loads the debug information. Edit > Build, the
// Build button and bring-up (when NeedsBuild is set) call it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace orb {
class UiPort;
}

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::toolchain {

class ProcessRunner;

inline constexpr std::string_view ChooseDeviceText = "Choose device data in File.Project Info...";
inline constexpr std::string_view NoFileNameText = "File name not spcified!";
// Followed by the options text from the quote on.
inline constexpr std::string_view UnbalancedQuoteText = "Unbalanced quote in Compiler Options: ";
inline constexpr std::string_view BuildingText = "Building...";
inline constexpr std::string_view ErrorExecutingText = "Error executing assembler.";
inline constexpr std::string_view NoErrorsText = "Complete. No Errors.";
inline constexpr std::string_view WarningsText = "Complete. Warnings!";
inline constexpr std::string_view ErrorsText = "Complete. Errors!";
inline constexpr std::string_view ErrorFileNotFoundText = "ORB Fatal error: Error file not found!";
inline constexpr std::string_view FatalErrorText = "Fatal error!";
inline constexpr std::string_view BuildCancelledText = "Build cancelled.";

struct AssembleContext {
    AssembleContext(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                    ProcessRunner& runner)
        : Ws(ws), Settings(settings), Ui(ui), Runner(runner) {}

    app::Workspace& Ws;
    app::SettingsStore& Settings;
    UiPort& Ui;
    ProcessRunner& Runner;
    // Writes the project and its source; false when the source has no file name or the
    // user cancelled.
    std::function<bool()> SaveProject = [] { return true; };
    // Reloads a file opened with Open Other (the debug engine's LoadFileOnly).
    std::function<bool()> LoadFileOnly;
    // The Clear Trace Memory operation, also setting the cycle totals to 0.
    std::function<void()> ClearTrace;
    // Where tools are looked for after ProgramDir (colon-separated, as $PATH).
    std::string PathEnv;
    // How long the wait for the tool sleeps between two looks.
    std::chrono::milliseconds PollInterval{20};
};

// True when the build ran without errors (warnings allowed) and its debug information
// loaded, and also when the tool could not be started (bring-up then goes on with the
// files on disk); false otherwise, and at once while Busy. The wait for the tool has no
// time limit. Halt (StopRequested, with Building set while the build runs) cancels it:
// the tool and what it started are ended, and NeedsBuild stays set, so nothing it may
// have half written is used. Closing the main window ends the tool too.
bool Assemble(AssembleContext& context);

// Halt, and Esc in the error list: while a build runs, asks it to cancel (true); false
// when none runs.
bool CancelBuild(app::Workspace& ws);

} // namespace orb::toolchain
