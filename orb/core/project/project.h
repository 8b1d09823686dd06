// The File menu's project commands: New, Open, Open Other, Save, Save As, Close and
// Project Info, with the save-changes question, the project file written and read at the
// right moments and the command states of each project state (none, untitled, named,
// Open Other). One Project lives beside the debug engine; the windows call into it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orb/core/debug/debugger.h"
#include "orb/core/source_editor_port.h"

namespace orb::app {
class SettingsStore;
}

namespace orb::emulator {
class Emulator;
}

namespace orb::project {

inline constexpr const char* TextNoEmulatorForNew = "Use \"File.Tarnwick Setup...\" to choose emu!";
inline constexpr const char* TextSaving = "Saving...";
inline constexpr std::size_t MaxSourceNameLength = 255;

class Project {
public:
    Project(app::Workspace& ws, UiPort& ui, SourceEditorPort& editors, app::SettingsStore& store,
            debug::Debugger& debugger, emulator::Emulator& emulator);
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // The Project Information dialog, shown modally: true on OK. Without it the dialog
    // counts as cancelled.
    std::function<bool()> ShowProjectInfo;

    // File menu commands.
    void NewORBFile();
    void OpenORBFile();
    void OpenORBFileOther();
    // True when the source has been saved or needed no saving.
    bool SaveProject(bool saveAs);
    void SaveProjectAs();
    void CloseProject();
    void ProjectInfo();

    // File > 1-4: opens the recent project of that place as Open Project does, without the
    // file dialog; one that no longer exists is taken off the list with a message.
    void OpenRecentProject(std::size_t index);
    // The recent projects from ORB.INI into the File menu.
    void ShowRecentProjects();

    // A file named on the command line: a COD, HEX or OBJ file opens as Open Other does
    // (the emulator looked for first), anything else as a project source as Open Project
    // does, without the file dialog.
    bool OpenFromCommandLine(const std::string& path);

    // The project file of the current project from the current state (the views showing,
    // the editor's line count) with the project's own settings: those in force, except that
    // a simulator run's emulator model, port and speed are the run's and never the file's.
    // A failure is reported in the status line; false then.
    bool WriteProjectFile();
    // Reads it back over ORB.INI's settings and applies it to the editor and the device.
    // During a simulator run the run's emulator model, port and speed stay in force.
    void ReadProjectFile();
    // The settings in force applied: the editor's font and tab width, the device looked up
    // (a failure reported in the status line).
    void ApplySettings();

    // The save-changes question when the source is modified; false on Cancel, and after Yes
    // when the source could not be saved.
    bool ConfirmSaveChanges();

    // The debug engine's DeviceChanged step: loading the program file changed the DEVICE
    // setting.
    app::Result DeviceChanged();

private:
    // Open Project's steps around the choice of the source: the error list closed, the
    // save question, the source chosen by choose (empty: nothing is opened).
    void OpenProjectFrom(const std::function<std::string()>& choose);
    // The recent projects' list as it is now, in the menu and in ORB.INI.
    void SetRecentProjects(std::vector<std::string> list);

    app::Workspace& ws_;
    UiPort& ui_;
    SourceEditorPort& editors_;
    app::SettingsStore& store_;
    debug::Debugger& debugger_;
    emulator::Emulator& emulator_;

    FileDialogAnswer AskFile(const std::vector<FileDialogFilter>& filters, bool save);
    bool OpenSource(const std::string& path);
    bool OpenOther(const std::string& path);
    // False (refused) for a path longer than the source name may be.
    bool AcceptableName(const std::string& path);
    // Closes the editor window (its hide writes the project file) once the save question
    // has been answered, so that it does not ask again.
    void CloseEditor();
    void HideIfShowing(View view);
    // FINDEX and DIR for the chosen file.
    void RememberChoice(const std::string& path, int filterIndex);
    void SetTabs(const std::string& path);
    void EnableEditItems(bool enabled);
    void SetEnabled(std::initializer_list<app::Command> commands, bool enabled);
    // LoadSettings from ORB.INI, the simulator run's choice kept as ReadProjectFile keeps it.
    void LoadSettings();
    // A new project (or a source without a project file) builds with the tool chosen so far;
    // where that tool is not installed, the first installed one is chosen instead, so that
    // the first build runs (Project Information shows the choice and can change it).
    void PreferInstalledTool();

    // The emulator model, port and speed, which a simulator run chooses for itself.
    struct LinkChoice {
        std::uint8_t ProductId = app::ProductNone;
        std::uint8_t ComPort = 1;
        std::uint8_t BaudIndex = 0;

        static LinkChoice Of(const app::Settings& s) {
            return {s.ProductId, s.ComPort, s.BaudIndex};
        }
        void ApplyTo(app::Settings& s) const {
            s.ProductId = ProductId;
            s.ComPort = ComPort;
            s.BaudIndex = BaudIndex;
        }
    };
    // The project's own choice while a run has its own: the last one loaded, until then
    // ORB.INI's.
    std::optional<LinkChoice> ownLink_;
    // Keeps the emulator choice of a simulator run over a reload of the settings.
    template <typename Load> void KeepingRunChoice(Load load);
};

} // namespace orb::project
