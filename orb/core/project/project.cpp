#include "orb/core/project/project.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "orb/core/app/command_groups.h"
#include "orb/core/app/device_table.h"
#include "orb/core/app/regular_file.h"
#include "orb/core/app/save_changes.h"
#include "orb/core/app/settings_report.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/text.h"
#include "orb/core/debug/open_program.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/loaders/program_image.h"
#include "orb/core/project/project_file.h"
#include "orb/core/project/project_info.h"
#include "orb/core/project/recent_projects.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/toolchain/assemble.h"

namespace orb::project {

namespace {

using app::Command;
namespace fs = std::filesystem;

const std::vector<FileDialogFilter> OpenProjectFilters = {
    {"KOTA source (*.SRC)", "*.SRC *.src"},
    {"MPASM source (*.ASM)", "*.ASM *.asm"},
    {"C source (*.C)", "*.C *.c"},
    {"All files (*.*)", "*"},
};
const std::vector<FileDialogFilter> OpenOtherFilters = {
    {"COD file (*.COD)", "*.COD *.cod"},
    {"HEX file (*.HEX)", "*.HEX *.hex"},
    {"KOTA HEX file (*.OBJ)", "*.OBJ *.obj"},
};
const std::vector<FileDialogFilter> SaveAsFilters = {
    {"KOTA(X) Source (*.SRC)", "*.SRC *.src"},
    {"MPASM Source (*.ASM)", "*.ASM *.asm"},
    {"C Source (*.C)", "*.C *.c"},
    {"All Files (*.*)", "*"},
};

constexpr const char* KeyFilterIndex = "FINDEX";
constexpr const char* KeyDirectory = "DIR";

// FINDEX for a source: 1 .SRC, 2 .ASM, 3 .C, 4 anything else.
int SourceFilterIndex(const std::string& path) {
    const std::string ext = fs::path(path).extension().string();
    if (app::EqualsNoCase(ext, ".SRC"))
        return 1;
    if (app::EqualsNoCase(ext, ".ASM"))
        return 2;
    if (app::EqualsNoCase(ext, ".C"))
        return 3;
    return 4;
}

} // namespace

Project::Project(app::Workspace& ws, UiPort& ui, SourceEditorPort& editors,
                 app::SettingsStore& store, debug::Debugger& debugger, emulator::Emulator& emulator)
    : ws_(ws), ui_(ui), editors_(editors), store_(store), debugger_(debugger), emulator_(emulator) {
}

app::Result Project::DeviceChanged() {
    // A named project carries the device the program file named from now on; otherwise
    // there is no project file and the device is simply looked up.
    if (HasProjectFile(ws_)) {
        WriteProjectFile();
        ReadProjectFile();
        return app::Result::Success();
    }
    if (const app::DeviceLoadResult device = app::LoadDeviceInfo(ws_, ui_); !device.Ok())
        return app::Result::Failure(device.Message);
    return app::Result::Success();
}

template <typename Load> void Project::KeepingRunChoice(Load load) {
    const LinkChoice run = LinkChoice::Of(ws_.Config);
    load();
    if (emulator_.PersistProductId())
        return;
    // What was loaded is the project's own, which the project file keeps.
    ownLink_ = LinkChoice::Of(ws_.Config);
    run.ApplyTo(ws_.Config);
}

void Project::LoadSettings() {
    app::Result loaded;
    KeepingRunChoice([&] { loaded = store_.LoadSettings(ws_.Config); });
    app::ReportSettingsWrite(ui_, loaded);
}

bool Project::AcceptableName(const std::string& path) {
    if (path.size() <= MaxSourceNameLength)
        return true;
    // Cutting the name would name another file.
    Refuse(ui_, "The file name is longer than " + std::to_string(MaxSourceNameLength) +
                    " characters: " + path);
    return false;
}

void Project::HideIfShowing(View view) {
    if (ui_.IsShowing(view))
        ui_.Hide(view);
}

void Project::CloseEditor() {
    // The question has been answered (or there was nothing to save); the editor's own close
    // check must not ask it again.
    ws_.Modified = false;
    HideIfShowing(View::Editor);
}

void Project::SetEnabled(std::initializer_list<Command> commands, bool enabled) {
    for (Command c : commands)
        ws_.Commands[c].Enabled = enabled;
}

void Project::EnableEditItems(bool enabled) {
    SetEnabled({Command::EditUndo, Command::EditRedo, Command::EditCut, Command::EditCopy,
                Command::EditPaste, Command::EditSearch, Command::EditSearchAgain,
                Command::EditReplace, Command::EditGotoLine},
               enabled);
}

void Project::SetTabs(const std::string& path) {
    ws_.EditorTabCaptions = {app::FileNamePart(path)};
}

void Project::RememberChoice(const std::string& path, int filterIndex) {
    std::string dir = fs::path(path).parent_path().string();
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    for (const app::Result& written :
         {store_.WriteText(KeyFilterIndex, std::to_string(filterIndex)),
          store_.WriteText(KeyDirectory, dir)})
        if (!written) {
            Refuse(ui_, written.Message);
            return;
        }
}

FileDialogAnswer Project::AskFile(const std::vector<FileDialogFilter>& filters, bool save) {
    FileDialogRequest request;
    request.Save = save;
    request.Filters = filters;
    const int index = store_.ReadInt(KeyFilterIndex);
    request.FilterIndex = index >= 1 && index <= static_cast<int>(filters.size()) ? index : 1;
    if (const std::string dir = store_.ReadLongText(KeyDirectory); dir != app::MissingText)
        request.Directory = dir;
    return ui_.AskFileName(request);
}

bool Project::ConfirmSaveChanges() {
    return app::ConfirmSaveChanges(ws_, ui_, [this] { return SaveProject(false); });
}

void Project::NewORBFile() {
    HideIfShowing(View::ErrorList);
    if (!ConfirmSaveChanges())
        return;
    // Without an emulator found yet, it is looked for (and, where nothing answers, the
    // simulated one offered) before New is refused.
    if (!ws_.EmulatorFound && !emulator_.FindEmulator()) {
        Refuse(ui_, TextNoEmulatorForNew);
        return;
    }
    if (ws_.OtherFileKind != app::OtherFile::None)
        HideIfShowing(View::Code);
    SetEnabled({Command::FileCloseProject, Command::FilePrint, Command::EditMenu}, true);
    ws_.EditorTabCaptions = {std::string(UntitledName)};
    EnableEditItems(true);
    ui_.CommandsChanged();
    if (ws_.Config.DeviceName.empty() || ws_.Device.ProgramTop == 0) {
        ui_.SetStatus(debug::TextEnterDeviceData, StatusColour::Normal);
        if (!ShowProjectInfo || !ShowProjectInfo()) {
            Refuse(ui_, debug::TextMustChooseDevice);
            return;
        }
    }
    if (const app::DeviceLoadResult device = app::LoadDeviceInfo(ws_, ui_); !device.Ok()) {
        Refuse(ui_, device.Message);
        return;
    }
    CloseEditor();
    app::NewWorkSpace(ws_);
    PreferInstalledTool();
    app::EnableRunCommands(ws_, ui_);
    ui_.Show(View::Editor);
    ui_.SetStatus(emulator::TextReady, StatusColour::Normal);
}

void Project::OpenORBFile() {
    OpenProjectFrom([this] { return AskFile(OpenProjectFilters, false).Path; });
}

void Project::OpenProjectFrom(const std::function<std::string()>& choose) {
    HideIfShowing(View::ErrorList);
    if (!ConfirmSaveChanges())
        return;
    if (ws_.OtherFileKind != app::OtherFile::None)
        HideIfShowing(View::Code);
    if (const std::string path = choose(); !path.empty())
        OpenSource(path);
}

void Project::OpenRecentProject(std::size_t index) {
    if (index >= ws_.RecentProjects.size())
        return;
    const std::string path = ws_.RecentProjects[index];
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        SetRecentProjects(WithoutRecentProject(ws_.RecentProjects, path));
        Refuse(ui_, path + std::string(RecentProjectGoneText));
        return;
    }
    OpenProjectFrom([&path] { return path; });
}

void Project::ShowRecentProjects() {
    ws_.RecentProjects = ReadRecentProjects(store_);
    for (std::size_t i = 0; i < RecentProjectCount; ++i)
        ws_.Commands[static_cast<Command>(static_cast<std::size_t>(Command::FileRecent1) + i)]
            .Visible = i < ws_.RecentProjects.size();
    ui_.CommandsChanged();
}

void Project::SetRecentProjects(std::vector<std::string> list) {
    if (const app::Result written = WriteRecentProjects(store_, list); !written)
        Refuse(ui_, written.Message);
    ShowRecentProjects();
}

bool Project::OpenSource(const std::string& path) {
    if (!AcceptableName(path))
        return false;
    if (const std::string problem = app::FileProblem(path); !problem.empty()) {
        Refuse(ui_, problem);
        return false;
    }
    RememberChoice(path, SourceFilterIndex(path));
    SetRecentProjects(WithRecentProject(ws_.RecentProjects, path));
    // The previous project is closed (and its project file written) before the workspace
    // switches to the new source.
    CloseEditor();
    ui_.SetStatus(debug::TextLoading, StatusColour::Normal);
    app::NewWorkSpace(ws_);
    SetEnabled({Command::FileCloseProject, Command::FilePrint}, true);
    ws_.SourceFileName = path;
    SetTabs(path);
    ReadProjectFile();
    SetEnabled({Command::FileSaveProject, Command::ButtonSave}, false);
    SetEnabled({Command::FileSaveProjectAs, Command::EditMenu}, true);
    EnableEditItems(true);
    ui_.CommandsChanged();
    ui_.Show(View::Editor);
    emulator_.FindEmulator();
    if (ws_.EmulatorFound)
        ui_.SetStatus(emulator::TextReady, StatusColour::Normal);
    if (ws_.Device.ProgramTop == 0)
        Refuse(ui_, toolchain::ChooseDeviceText);
    app::EnableRunCommands(ws_, ui_);
    return true;
}

void Project::OpenORBFileOther() {
    // The file is chosen first: a cancelled dialog leaves the open project, its settings
    // and the emulator as they were. Once one is chosen, the project closes (its file
    // written with its own settings) before ORB.INI's settings, which a program file
    // without a project runs on, are loaded and the emulator is looked for with them.
    if (!ConfirmSaveChanges())
        return;
    const FileDialogAnswer chosen = AskFile(OpenOtherFilters, false);
    if (chosen.Path.empty())
        return;
    CloseEditor();
    LoadSettings();
    emulator_.FindEmulator();
    if (ws_.EmulatorFound)
        OpenOther(chosen.Path);
}

bool Project::OpenOther(const std::string& path) {
    if (!AcceptableName(path))
        return false;
    if (const app::OtherFile kind = debug::OtherFileKindOf(path); kind != app::OtherFile::None) {
        if (app::IsRegularFile(path))
            // The Open Other dialog lists COD, HEX and OBJ files as its filters 1 to 3.
            RememberChoice(path, static_cast<int>(kind));
    }
    const bool loaded = debug::OpenProgramFile(ws_, ui_, debugger_, path, ShowProjectInfo);
    if (ws_.OtherFileKind != app::OtherFile::None) {
        SetEnabled({Command::FileCloseProject}, true);
        SetEnabled({Command::FileSaveProject, Command::ButtonSave, Command::FileSaveProjectAs,
                    Command::FilePrint},
                   false);
    }
    if (loaded) {
        ws_.Commands[Command::ViewMenu].Enabled = true;
        ws_.Commands[Command::ViewList].Enabled = false;
        ws_.Commands[Command::EditMenu].Enabled = true;
        EnableEditItems(false);
        ws_.Commands[Command::ButtonBuild].Enabled = true;
        // A bring-up that failed has said why in the status line.
        if (!ws_.NeedsBringUp)
            ui_.SetStatus(emulator::TextReady, StatusColour::Normal);
    } else {
        SetEnabled({Command::RunMenu, Command::EditMenu}, false);
    }
    ui_.CommandsChanged();
    return loaded;
}

bool Project::OpenFromCommandLine(const std::string& path) {
    if (debug::OtherFileKindOf(path) == app::OtherFile::None)
        return OpenSource(path);
    // As Open Other does, the emulator is looked for before the program is loaded; the
    // program loads without one too, and the search's reason stays in the status line.
    emulator_.FindEmulator();
    return OpenOther(path);
}

bool Project::SaveProject(bool saveAs) {
    ui_.SetStatus(TextSaving, StatusColour::Normal);
    if (!ws_.Modified && !saveAs)
        return true;
    SourceEditor* editor = editors_.Editor();
    if (ws_.SourceFileName == UntitledName || saveAs) {
        const FileDialogAnswer chosen = AskFile(SaveAsFilters, true);
        if (chosen.Path.empty())
            return false;
        app::ReportSettingsWrite(
            ui_, store_.WriteText(KeyFilterIndex, std::to_string(chosen.FilterIndex)));
        if (!AcceptableName(chosen.Path))
            return false;
        ws_.SourceFileName = chosen.Path;
        SetRecentProjects(WithRecentProject(ws_.RecentProjects, chosen.Path));
        SetTabs(chosen.Path);
        if (editor)
            editor->RefreshTabs();
        ui_.Repaint(View::Editor);
    }
    ws_.Modified = false;
    if (editor) {
        if (const app::Result written = editor->WriteSource(ws_.SourceFileName); !written) {
            ws_.Modified = true;
            Refuse(ui_, written.Message);
            return false;
        }
    }
    SetEnabled({Command::FileSaveProject, Command::ButtonSave}, false);
    ui_.CommandsChanged();
    if (WriteProjectFile())
        ui_.SetStatus(emulator::TextReady, StatusColour::Normal);
    return true;
}

void Project::SaveProjectAs() {
    if (!SaveProject(true))
        return;
    // The save has set the tabs to the new name; the captions follow it.
    ws_.EditorCaption = app::EditingCaptionFor(ws_.SourceFileName);
    ui_.Repaint(View::ErrorList);
}

void Project::CloseProject() {
    if (ws_.OtherFileKind != app::OtherFile::None) {
        HideIfShowing(View::Code);
        return;
    }
    HideIfShowing(View::Editor);
    // Cancel on the editor's save question keeps the project open, and its commands.
    if (ui_.IsShowing(View::Editor))
        return;
    SetEnabled({Command::FileCloseProject, Command::FilePrint, Command::FileProjectInfo}, false);
    ui_.CommandsChanged();
}

void Project::ProjectInfo() {
    if (ShowProjectInfo)
        ShowProjectInfo();
    if (ws_.Device.EepromSize > 0)
        ws_.Commands[Command::ViewEeprom].Visible = ws_.Config.ProductId != app::ProductHalvard;
    ui_.CommandsChanged();
}

bool Project::WriteProjectFile() {
    const auto& reopen = ws_.WindowReopenFlags;
    const app::Workspace::ReopenFlags open{
        reopen.Code || ui_.IsShowing(View::Code),
        reopen.SpecialRegisters || ui_.IsShowing(View::SpecialRegisters),
        reopen.FileRegisters || ui_.IsShowing(View::FileRegisters),
        reopen.Watch || ui_.IsShowing(View::Watch),
        reopen.Eeprom || ui_.IsShowing(View::Eeprom),
        reopen.Trace || ui_.IsShowing(View::Trace),
    };
    const SourceEditor* editor = editors_.Editor();
    const int lines = editor ? editor->LineCount() : ws_.EditorLineCount;
    app::Settings own = ws_.Config;
    if (!emulator_.PersistProductId()) {
        if (!ownLink_) {
            app::Settings stored;
            (void)store_.LoadSettings(stored);
            ownLink_ = LinkChoice::Of(stored);
        }
        ownLink_->ApplyTo(own);
    }
    const app::Result written = project::WriteProjectFile(ws_, own, open, lines);
    if (!written)
        Refuse(ui_, written.Message);
    return written.Ok;
}

void Project::ReadProjectFile() {
    const std::string knownUnreadable = ws_.UnreadableProjectFile.Path;
    ProjectRead read = ProjectRead::Skipped;
    KeepingRunChoice([&] { read = project::ReadProjectFile(ws_, store_); });
    if (read == ProjectRead::Unreadable) {
        // Told in a box once per file, since the status line is soon overwritten; a later
        // read of the same file only says it again there.
        const std::string text = UnreadableProjectText(ws_);
        if (ws_.UnreadableProjectFile.Path != knownUnreadable) {
            ui_.Beep(BeepKind::Warning);
            ui_.MessageBox(text, {}, MessageIcon::Warning, MessageButtons::Ok);
        }
        Refuse(ui_, text);
    }
    if (read == ProjectRead::Read || read == ProjectRead::Unreadable)
        ApplySettings();
    else if (read == ProjectRead::NoFile)
        PreferInstalledTool();
}

void Project::PreferInstalledTool() {
    const std::array<bool, SourceTypeCount> installed = InstalledSourceTypes(ws_);
    const std::size_t chosen = ws_.Config.SourceType;
    if (chosen >= installed.size() || installed[chosen])
        return;
    if (const auto first = std::find(installed.begin(), installed.end(), true);
        first != installed.end())
        ws_.Config.SourceType = static_cast<std::uint8_t>(first - installed.begin());
}

void Project::ApplySettings() {
    if (SourceEditor* editor = editors_.Editor())
        editor->ApplyFontAndTab();
    ui_.Repaint(View::Editor);
    if (const app::DeviceLoadResult device = app::LoadDeviceInfo(ws_, ui_); !device.Ok())
        Refuse(ui_, device.Message);
}

} // namespace orb::project
