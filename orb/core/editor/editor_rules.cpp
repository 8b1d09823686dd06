#include "orb/core/editor/editor_rules.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "orb/core/app/command_groups.h"
#include "orb/core/app/save_changes.h"
#include "orb/core/app/text.h"
#include "orb/core/loaders/debug_info.h"

namespace orb::editor {

using app::Command;

namespace {

constexpr int LastFlagLine = static_cast<int>(app::MaxSourceLines);

// The flag of line, 0 outside the table.
std::uint8_t FlagAt(const app::Workspace& ws, int line) {
    return line >= 1 && line <= LastFlagLine ? ws.LineBreakpoints[line] : 0;
}

void EnableSaveCommands(app::Workspace& ws) {
    ws.Commands[Command::ButtonSave].Enabled = true;
    ws.Commands[Command::FileSaveProject].Enabled = true;
}

} // namespace

std::string RowColumnText(int line, int column) {
    return std::to_string(line) + ":" + std::to_string(column);
}

std::string AddressText(std::int32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%Xh", static_cast<unsigned>(address));
    return text;
}

void StatusTracker::Reset(int lineCount, app::Workspace& ws) {
    lastLineCount_ = lineCount;
    ws.EditorLineCount = lineCount;
    panels_ = {};
}

bool StatusTracker::OnStatus(const StatusReport& report, app::Workspace& ws, UiPort& ui) {
    const int n = report.LineCount;
    const int l = report.Line;
    const bool repaint = n != lastLineCount_;
    if (repaint) {
        lastLineCount_ = n;
        ws.EditorLineCount = n;
        ui.Repaint(View::Breakpoints); // its lines moved with the text
    }
    if (report.TextChanged) {
        ws.EditorCaption = EditingCaptionFor(ws.SourceFileName);
        ws.NeedsBuild = true;
        ws.Modified = true;
        EnableSaveCommands(ws);
        ui.CommandsChanged();
    } else if (!ws.NeedsBuild) {
        // The line map only describes the text of the last build.
        const std::int32_t address = loaders::AddressOfLine(ws, l);
        panels_.CursorAddr = address == -1 ? std::string() : AddressText(address);
    }
    panels_.EdStat = RowColumnText(l, report.Column);
    ws.EditorLine = l;
    return repaint;
}

bool HasBreakpoint(const app::Workspace& ws, int line) {
    return FlagAt(ws, line) == 1;
}

LineColour LineColourOf(const app::Workspace& ws, int line) {
    if (ws.ActiveEditorView != app::EditorView::Source)
        return LineColour::Normal;
    const bool breakpoint = HasBreakpoint(ws, line);
    if (line == ws.Target.ExecLine && !ws.NeedsBringUp)
        return breakpoint ? LineColour::HaltOnBreakpoint : LineColour::Halt;
    return breakpoint ? LineColour::Breakpoint : LineColour::Normal;
}

std::vector<int> BreakpointLines(const app::Workspace& ws, int lineCount) {
    std::vector<int> lines;
    const int last = std::min(lineCount, LastFlagLine);
    for (int line = 1; line <= last; ++line)
        if (HasBreakpoint(ws, line))
            lines.push_back(line);
    return lines;
}

std::map<int, LineColour> ColouredLines(const app::Workspace& ws, int lineCount) {
    std::map<int, LineColour> lines;
    auto add = [&](int line) {
        if (LineColour c = LineColourOf(ws, line); c != LineColour::Normal)
            lines[line] = c;
    };
    for (int line : BreakpointLines(ws, lineCount))
        add(line);
    const std::int32_t exec = ws.Target.ExecLine;
    if (exec >= 1 && exec <= lineCount)
        add(exec);
    return lines;
}

MarkerToggle ToggleMarker(int markerLine, int caretLine) {
    return markerLine != -1 && markerLine == caretLine ? MarkerToggle::Remove : MarkerToggle::Place;
}

std::optional<int> GotoLineTarget(std::string_view typed, int lineCount) {
    while (!typed.empty() && typed.front() == ' ')
        typed.remove_prefix(1);
    while (!typed.empty() && typed.back() == ' ')
        typed.remove_suffix(1);
    if (typed.empty() || typed.size() > 9 ||
        typed.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const int line = std::stoi(std::string(typed));
    if (line < 1)
        return std::nullopt;
    return std::min(line, std::max(lineCount, 1));
}

void ResetCycleTotal(app::Workspace& ws) {
    ws.Target.TotalCycles = 0;
    ws.CycleTotalText = "0";
}

void EditorShown(app::Workspace& ws, UiPort& ui, bool loaded) {
    ws.ActiveEditorView = app::EditorView::Source;
    ws.PrintSource = app::PrintChoice::Source;
    app::EnableProjectCommands(ws);
    for (Command c : {Command::ViewMenu, Command::ViewEdit, Command::ViewLineNumbers,
                      Command::EditMenu, Command::ButtonBuild, Command::FileSaveProject})
        ws.Commands[c].Enabled = true;
    ws.Modified = !loaded;
    if (!loaded)
        ws.Commands[Command::ButtonSave].Enabled = true;
    ws.EditorCaption = EditingCaptionFor(loaded ? ws.SourceFileName : UntitledName);
    ws.CyclesText.clear();
    ws.CycleTotalText.clear();
    ui.CommandsChanged();
}

void EditorHidden(app::Workspace& ws, UiPort& ui, const std::function<void()>& writeProjectFile) {
    if (writeProjectFile)
        writeProjectFile();
    app::DisableRunCommands(ws);
    for (Command c : {Command::FileSaveProject, Command::FileSaveProjectAs,
                      Command::FileCloseProject, Command::FilePrint, Command::FileProjectInfo,
                      Command::ButtonSave, Command::ViewEdit, Command::ViewLineNumbers})
        ws.Commands[c].Enabled = false;
    ui.CommandsChanged();
    for (View v : {View::Code, View::ErrorList, View::SpecialRegisters, View::FileRegisters,
                   View::Watch, View::Eeprom, View::Trace, View::GotoLabel, View::Breakpoints})
        if (ui.IsShowing(v))
            ui.Hide(v);
    ui.SetStatus(ClosedStatusText, StatusColour::Normal);
}

void EditorActivated(app::Workspace& ws, UiPort& ui) {
    ws.PrintSource = ws.ActiveEditorView == app::EditorView::Source ? app::PrintChoice::Source
                                                                    : app::PrintChoice::Listing;
    ws.DebugFocus = app::DebugFocusView::Editor;
    if (ws.Busy || ws.HoldStatus)
        return;
    if (ws.NeedsBringUp)
        ui.SetStatus(ReadyText, StatusColour::Normal);
    else
        ui.SetStatus(app::AddressMessage("Halted at ", ws.Target.ProgramCounter),
                     StatusColour::Normal);
}

void EditorTabChanged(app::Workspace& ws, int tab) {
    const bool source = tab == 0;
    ws.ActiveEditorView = source ? app::EditorView::Source : app::EditorView::Listing;
    ws.PrintSource = source ? app::PrintChoice::Source : app::PrintChoice::Listing;
}

bool EditorCloseQuery(app::Workspace& ws, UiPort& ui,
                      const std::function<bool(bool saveAs)>& saveProject) {
    if (ws.Busy)
        return false;
    if (!app::ConfirmSaveChanges(ws, ui, [&saveProject] { return saveProject(false); }))
        return false;
    ws.Modified = false;
    return true;
}

Rect MaximisedEditorRect(const Rect& screen, const Rect& mainWindow) {
    const int mainTop = mainWindow.Top - screen.Top;
    if (mainTop >= screen.Height / 2)
        return {screen.Left, screen.Top, screen.Width, mainTop};
    const int top = mainWindow.Top + mainWindow.Height;
    return {screen.Left, top, screen.Width, screen.Top + screen.Height - top};
}

} // namespace orb::editor
