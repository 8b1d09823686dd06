#include "orb/core/toolchain/assemble.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "orb/core/app/command_groups.h"
#include "orb/core/app/workspace.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/toolchain/error_file.h"
#include "orb/core/toolchain/process_runner.h"
#include "orb/core/toolchain/tool_command.h"
#include "orb/core/ui_port.h"

namespace orb::toolchain {

namespace {

namespace fs = std::filesystem;
using app::Command;

void RemoveFile(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The views a build hides, with the flag that has bring-up show them again.
void HideTargetViews(app::Workspace& ws, UiPort& ui) {
    app::Workspace::ReopenFlags& reopen = ws.WindowReopenFlags;
    const std::pair<View, bool*> views[] = {
        {View::Code, &reopen.Code},
        {View::ErrorList, nullptr},
        {View::SpecialRegisters, &reopen.SpecialRegisters},
        {View::FileRegisters, &reopen.FileRegisters},
        {View::Watch, &reopen.Watch},
        {View::Eeprom, &reopen.Eeprom},
        {View::Trace, &reopen.Trace},
    };
    for (auto [view, flag] : views) {
        if (!ui.IsShowing(view))
            continue;
        ui.Hide(view);
        if (flag)
            *flag = true;
    }
}

// Error files of an earlier run, so that a file present afterwards is this run's.
void DeleteOldErrorFiles(const app::Workspace& ws) {
    RemoveFile(fs::path(KotaWorkingDir(ws)) / KotaErrorFile);
    RemoveFile(fs::path(ws.ProgramDir) / KotaErrorFile);
    // Both cases: the lower-case file would otherwise be read in place of a missing one.
    for (const char* extension : {".ERR", ".err"})
        RemoveFile(fs::path(ws.SourceFileName).replace_extension(extension));
}

// text, and below it why the tool wrote no error file as far as it says: its standard
// error, else how it ended.
std::string WithToolReason(std::string_view text, const ToolCommand& tool,
                           const ProcessRunner& runner) {
    std::string reason = runner.ErrorOutput();
    const std::string name = fs::path(tool.Program).filename().string();
    if (reason.empty() && runner.ExitStatus() > 0)
        reason = name + " ended with exit status " + std::to_string(runner.ExitStatus()) + ".";
    else if (reason.empty() && runner.ExitStatus() < 0)
        reason = name + " was ended by a signal.";
    return reason.empty() ? std::string(text) : std::string(text) + "\n\n" + reason;
}

// Waits until the tool has ended, the windows kept alive; false when Halt cancelled the
// build or the main window closed first. Halt is on during the wait only.
bool WaitForTool(AssembleContext& c) {
    app::Workspace& ws = c.Ws;
    const auto halt = [&](bool on) {
        ws.Building = on;
        ws.Commands[Command::RunHalt].Enabled = on;
        ws.Commands[Command::ButtonHalt].Enabled = on;
        c.Ui.CommandsChanged();
    };
    ws.StopRequested = false;
    halt(true);
    bool ended = true;
    while (c.Runner.Running()) {
        if (ws.StopRequested || !c.Ui.IsShowing(View::Main)) {
            ended = false;
            break;
        }
        c.Ui.ProcessPendingEvents();
        std::this_thread::sleep_for(c.PollInterval);
    }
    // Halt's request is taken; a closing window's is left for whatever else waits.
    if (c.Ui.IsShowing(View::Main))
        ws.StopRequested = false;
    halt(false);
    return ended;
}

} // namespace

bool Assemble(AssembleContext& c) {
    app::Workspace& ws = c.Ws;
    UiPort& ui = c.Ui;
    if (ws.Busy)
        return false;
    if (ws.OtherFileKind != app::OtherFile::None)
        return c.Steps.LoadFileOnly && c.Steps.LoadFileOnly();
    if (ws.Device.ProgramTop == 0) {
        Refuse(ui, ChooseDeviceText);
        return false;
    }
    // Words are split as a shell would; a quote left open would take everything after it.
    const std::string options = StoredCompilerOptions(c.Settings, ws.Config.SourceType);
    if (const std::size_t quote = UnbalancedQuote(options); quote != std::string::npos) {
        Refuse(ui, std::string(UnbalancedQuoteText) + options.substr(quote));
        return false;
    }

    app::EnterRunningState(ws);
    ws.Commands[Command::RunHalt].Enabled = false;
    ws.Commands[Command::ButtonHalt].Enabled = false;
    ui.CommandsChanged();
    ws.CyclesText.clear();
    ui.SetBusyCursor(true);

    if (!c.Steps.SaveProject || !c.Steps.SaveProject()) {
        Refuse(ui, NoFileNameText);
        app::EnableProjectCommands(ws, ui);
        ui.SetBusyCursor(false);
        return false;
    }
    ws.EditorCaption = app::EditingCaptionFor(ws.SourceFileName);
    ui.Show(View::Editor);
    ui.Repaint(View::Editor);
    ui.SetStatus(BuildingText, StatusColour::Normal);
    HideTargetViews(ws, ui);
    DeleteOldErrorFiles(ws);

    const ToolCommand tool = MakeToolCommand(ws, ReadCompilerOptions(c.Settings), c.PathEnv);
    if (tool.Program.empty() || !c.Runner.Start(tool.Program, tool.Arguments, tool.WorkingDir)) {
        ui.Beep(BeepKind::Warning);
        ui.MessageBox(ErrorExecutingText, {}, MessageIcon::Error, MessageButtons::Ok);
        app::EnableProjectCommands(ws, ui);
        ui.SetBusyCursor(false);
        return true;
    }
    if (!WaitForTool(c)) {
        c.Runner.Stop();
        // The main window closed during the wait: ORB is ending.
        if (ui.IsShowing(View::Main)) {
            ui.SetStatus(BuildCancelledText, StatusColour::Normal);
            app::EnableRunCommands(ws, ui);
        }
        ui.SetBusyCursor(false);
        return false;
    }

    ws.NeedsBringUp = true;
    ws.Commands[Command::ViewList].Enabled = true;
    bool result = false;
    const int code = CheckForAssembleErrors(ws);
    switch (code) {
    case NoErrors:
        if (ui.IsShowing(View::ErrorList))
            ui.Hide(View::ErrorList);
        ws.Commands[Command::ViewErrors].Enabled = false;
        ui.SetStatus(NoErrorsText, StatusColour::Normal);
        break;
    case WarningsOnly:
        ui.Beep(BeepKind::Information);
        ui.Show(View::ErrorList);
        ws.Commands[Command::ViewErrors].Enabled = true;
        ui.SetStatus(WarningsText, StatusColour::Normal);
        break;
    case HasErrors:
        ui.Beep(BeepKind::Warning);
        ui.Show(View::ErrorList);
        ws.Commands[Command::ViewErrors].Enabled = true;
        ui.SetStatus(ErrorsText, StatusColour::Error);
        break;
    default:
        ui.Beep(BeepKind::Warning);
        ws.Commands[Command::ViewErrors].Enabled = false;
        ui.MessageBox(WithToolReason(ErrorFileNotFoundText, tool, c.Runner), {}, MessageIcon::Error,
                      MessageButtons::Ok);
        ui.SetStatus(FatalErrorText, StatusColour::Error);
        break;
    }
    ws.NeedsBuild = code != NoErrors && code != WarningsOnly;
    if (!ws.NeedsBuild) {
        result = loaders::LoadDebugInfo(ws, ui);
        if (!result) {
            Refuse(ui, loaders::ErrorParsingDebugFile);
        }
        if (c.Steps.ClearTrace)
            c.Steps.ClearTrace();
    }
    if (SourceEditor* editor = c.Editors.Editor())
        editor->AfterBuild();
    app::EnableRunCommands(ws, ui);
    ui.SetBusyCursor(false);
    return result;
}

Builder::Builder(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                 SourceEditorPort& editors, std::unique_ptr<ProcessRunner> runner, BuildSteps steps,
                 std::string pathEnv)
    : ws_(ws), settings_(settings), ui_(ui), editors_(editors), runner_(std::move(runner)),
      steps_(std::move(steps)), pathEnv_(std::move(pathEnv)) {}

Builder::~Builder() = default;

bool Builder::Build() {
    if (building_)
        return false;
    building_ = true;
    struct Done {
        bool& building;
        ~Done() { building = false; }
    } done{building_};
    AssembleContext context(ws_, settings_, ui_, editors_, *runner_);
    context.Steps = steps_;
    context.PathEnv = pathEnv_;
    return Assemble(context);
}

} // namespace orb::toolchain
