// Building the project's source: Assemble saves it, starts the build tool of its source
// type, keeps the windows alive until the tool has ended, reads the error file, reports
// the outcome and, after a good build, loads the debug information. The program's one
// Builder runs it for Edit > Build, the Build button and bring-up (when NeedsBuild is set).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orb {
class UiPort;
class SourceEditorPort;
} // namespace orb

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

// The steps of a build that belong to the layers above the toolchain, given by whoever
// makes the builder.
struct BuildSteps {
    // Writes the project and its source; false when the source has no file name or the
    // user cancelled. Without it nothing is built: the source counts as not saved.
    std::function<bool()> SaveProject;
    // Reloads a file opened with Open Other (the debug engine's LoadFileOnly); without it
    // such a build fails.
    std::function<bool()> LoadFileOnly;
    // The Clear Trace Memory operation, also setting the cycle totals to 0.
    std::function<void()> ClearTrace;
};

struct AssembleContext {
    AssembleContext(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                    SourceEditorPort& editors, ProcessRunner& runner)
        : Ws(ws), Settings(settings), Ui(ui), Editors(editors), Runner(runner) {}

    app::Workspace& Ws;
    app::SettingsStore& Settings;
    UiPort& Ui;
    SourceEditorPort& Editors;
    ProcessRunner& Runner;
    BuildSteps Steps;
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

// The program's build: the process runner its tools run under and the guard that starts
// no second build while one waits for its tool (the wait lets window events through, so
// F4 can come again).
class Builder {
public:
    // pathEnv: where tools are looked for after ProgramDir (app::ToolSearchPath in ORB).
    Builder(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui, SourceEditorPort& editors,
            std::unique_ptr<ProcessRunner> runner, BuildSteps steps, std::string pathEnv);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // Assemble; false at once while a build runs.
    bool Build();

private:
    app::Workspace& ws_;
    app::SettingsStore& settings_;
    UiPort& ui_;
    SourceEditorPort& editors_;
    std::unique_ptr<ProcessRunner> runner_;
    BuildSteps steps_;
    std::string pathEnv_;
    bool building_ = false;
};

} // namespace orb::toolchain
