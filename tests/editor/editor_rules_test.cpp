// The editor's rules: the status panels, line colours,
// markers, CycleTotal, and the Show, Hide, Activate, tab and close steps.
#include "orb/core/editor/editor_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "tests/support/recording_ui_port.h"

namespace orb::editor {
namespace {

using app::Command;

struct EditorRules : ::testing::Test {
    std::unique_ptr<app::Workspace> owned = std::make_unique<app::Workspace>();
    app::Workspace& ws = *owned;
    testing::RecordingUiPort ui;

    // Flags on the given lines, nothing elsewhere.
    void SetFlags(std::initializer_list<int> lines) {
        ws.LineBreakpoints.fill(0);
        for (int l : lines)
            ws.LineBreakpoints[l] = 1;
    }
    std::vector<int> Flagged() const {
        return BreakpointLines(ws, static_cast<int>(app::MaxSourceLines));
    }
    // A line map: line -> address.
    void MapLine(int line, std::uint16_t address) { ws.ProgramImage[address].SourceLine = line; }
};

TEST_F(EditorRules, PanelsShowPositionAndAddressOnlyForTheBuiltText) {
    MapLine(12, 0x1A);
    ws.NeedsBuild = false;
    StatusTracker status;
    status.Reset(30, ws);

    status.OnStatus({12, 5, 30, false}, ws, ui);
    EXPECT_EQ(status.PanelTexts().EdStat, "12:5");
    EXPECT_EQ(status.PanelTexts().CursorAddr, "1Ah");
    EXPECT_EQ(ws.EditorLine, 12);

    status.OnStatus({3, 1, 30, false}, ws, ui); // a comment line: no code
    EXPECT_EQ(status.PanelTexts().EdStat, "3:1");
    EXPECT_EQ(status.PanelTexts().CursorAddr, "");

    status.OnStatus({12, 5, 30, false}, ws, ui);
    status.OnStatus({12, 6, 30, true}, ws, ui); // an edit
    EXPECT_TRUE(ws.NeedsBuild);
    EXPECT_TRUE(ws.Modified);
    EXPECT_TRUE(ws.Commands[Command::ButtonSave].Enabled);
    EXPECT_TRUE(ws.Commands[Command::FileSaveProject].Enabled);
    status.OnStatus({3, 2, 30, false}, ws, ui); // moving on: address frozen
    EXPECT_EQ(status.PanelTexts().EdStat, "3:2");
    EXPECT_EQ(status.PanelTexts().CursorAddr, "1Ah");
    EXPECT_EQ(ws.EditorLine, 3);
}

TEST_F(EditorRules, StatusEventNotesANewLineCountOnceAndLeavesTheFlags) {
    ws.SourceFileName = "/w/DEMO.ASM";
    SetFlags({11});
    StatusTracker status;
    status.Reset(30, ws);
    EXPECT_TRUE(status.OnStatus({11, 1, 31, true}, ws, ui));
    EXPECT_EQ(ws.EditorLineCount, 31);
    EXPECT_EQ(ws.EditorCaption, "Editing DEMO.ASM");
    EXPECT_FALSE(status.OnStatus({11, 2, 31, true}, ws, ui));
    EXPECT_EQ(Flagged(), std::vector<int>{11}); // the line tracker moves them
}

TEST_F(EditorRules, AddressPanelIsUpperCaseWithoutLeadingZeros) {
    EXPECT_EQ(AddressText(0x1A), "1Ah");
    EXPECT_EQ(AddressText(0), "0h");
    EXPECT_EQ(AddressText(0x2007), "2007h");
}

TEST_F(EditorRules, LineColourPrecedence) {
    SetFlags({7, 8});
    ws.Target.ExecLine = 7;
    ws.NeedsBringUp = false;
    EXPECT_EQ(LineColourOf(ws, 7), LineColour::HaltOnBreakpoint);
    EXPECT_EQ(LineColourOf(ws, 8), LineColour::Breakpoint);
    ws.Target.ExecLine = 9;
    EXPECT_EQ(LineColourOf(ws, 9), LineColour::Halt);
    EXPECT_EQ(LineColourOf(ws, 10), LineColour::Normal);

    ws.Target.ExecLine = 7;
    ws.NeedsBringUp = true; // a new download is pending: no halt colours
    EXPECT_EQ(LineColourOf(ws, 7), LineColour::Breakpoint);

    ws.NeedsBringUp = false;
    ws.ActiveEditorView = app::EditorView::Listing; // the listing is shown: nothing is coloured
    EXPECT_EQ(LineColourOf(ws, 7), LineColour::Normal);
    EXPECT_EQ(LineColourOf(ws, 8), LineColour::Normal);
    EXPECT_EQ(LineColourOf(ws, 0), LineColour::Normal);
}

// What the source view paints and marks: the breakpoint lines within the text, the coloured
// lines with their colours.
TEST_F(EditorRules, ColouredLinesAndBreakpointMarks) {
    SetFlags({3, 8, 40});
    ws.Target.ExecLine = 5;
    ws.NeedsBringUp = false;
    EXPECT_EQ(BreakpointLines(ws, 20), (std::vector<int>{3, 8})); // line 40 is past the text
    EXPECT_EQ(ColouredLines(ws, 20), (std::map<int, LineColour>{{3, LineColour::Breakpoint},
                                                                {5, LineColour::Halt},
                                                                {8, LineColour::Breakpoint}}));
    ws.Target.ExecLine = static_cast<std::int32_t>(app::MaxSourceLines) + 10; // beyond the flags
    EXPECT_EQ(ColouredLines(ws, 40000).at(ws.Target.ExecLine), LineColour::Halt);
    ws.NeedsBringUp = true; // no execution point until the next download
    EXPECT_EQ(ColouredLines(ws, 40000).size(), 3u);
    ws.ActiveEditorView = app::EditorView::Listing;
    EXPECT_TRUE(ColouredLines(ws, 20).empty());
}

TEST_F(EditorRules, ToggleMarkerTwiceRemovesIt) {
    int marker = -1;
    for (int round = 0; round < 2; ++round)
        marker = ToggleMarker(marker, 14) == MarkerToggle::Place ? 14 : -1;
    EXPECT_EQ(marker, -1);
    EXPECT_EQ(ToggleMarker(3, 14), MarkerToggle::Place); // moves from line 3
}

TEST(GotoLineTarget, ANumberWithinTheTextOrItsLastLine) {
    struct Case {
        const char* Typed;
        std::optional<int> Line;
    };
    const Case cases[] = {{"12", 12},           {" 7 ", 7},
                          {"90", 90},           {"91", 90},
                          {"99999999", 90},     {"0", std::nullopt},
                          {"", std::nullopt},   {"1a", std::nullopt},
                          {"-3", std::nullopt}, {"9999999999", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(GotoLineTarget(c.Typed, 90), c.Line) << c.Typed;
}

TEST_F(EditorRules, CycleTotalClickStartsFromZero) {
    ws.Target.TotalCycles = 1234;
    ws.CycleTotalText = "1234";
    ResetCycleTotal(ws);
    EXPECT_EQ(ws.Target.TotalCycles, 0);
    EXPECT_EQ(ws.CycleTotalText, "0");
}

TEST_F(EditorRules, ShowSetsViewsCaptionAndCommands) {
    ws.SourceFileName = "/w/DEMO.ASM";
    ws.ActiveEditorView = app::EditorView::Listing;
    ws.PrintSource = app::PrintChoice::Trace;
    EditorShown(ws, ui, true);
    EXPECT_EQ(ws.ActiveEditorView, app::EditorView::Source);
    EXPECT_EQ(ws.PrintSource, app::PrintChoice::Source);
    EXPECT_FALSE(ws.Modified);
    EXPECT_EQ(ws.EditorCaption, "Editing DEMO.ASM");
    for (Command c : {Command::ViewMenu, Command::ViewEdit, Command::EditMenu,
                      Command::FileSaveProject, Command::ButtonBuild, Command::FilePrint})
        EXPECT_TRUE(ws.Commands[c].Enabled) << static_cast<int>(c);

    ws.SourceFileName = "untitled";
    EditorShown(ws, ui, false);
    EXPECT_TRUE(ws.Modified);
    EXPECT_TRUE(ws.Commands[Command::ButtonSave].Enabled);
    EXPECT_EQ(ws.EditorCaption, "Editing");
}

TEST_F(EditorRules, HideWritesTheProjectAndClosesTheViews) {
    int written = 0;
    ui.Showing = {View::Code, View::Watch, View::GotoLabel, View::Main};
    EditorHidden(ws, ui, [&] { ++written; });
    EXPECT_EQ(written, 1);
    EXPECT_EQ(ui.Showing, std::set<View>{View::Main});
    for (Command c : {Command::FileSaveProject, Command::FilePrint, Command::ButtonSave,
                      Command::ViewEdit, Command::FileCloseProject, Command::RunMenu})
        EXPECT_FALSE(ws.Commands[c].Enabled) << static_cast<int>(c);
    EXPECT_EQ(ui.LastStatus(), "Use File.New Project or File.Open Project...");
}

TEST_F(EditorRules, ActivateAndTabChange) {
    ws.ActiveEditorView = app::EditorView::Listing;
    ws.DebugFocus = app::DebugFocusView::CodeWindow;
    ws.NeedsBringUp = false;
    ws.Target.ProgramCounter = 0x1A;
    EditorActivated(ws, ui);
    EXPECT_EQ(ws.PrintSource, app::PrintChoice::Listing);
    EXPECT_EQ(ws.DebugFocus, app::DebugFocusView::Editor);
    EXPECT_EQ(ui.LastStatus(), "Halted at 001A.");
    ws.NeedsBringUp = true;
    EditorActivated(ws, ui);
    EXPECT_EQ(ui.LastStatus(), "Ready.");
    ws.Busy = true;
    EditorActivated(ws, ui);
    EXPECT_EQ(ui.Statuses.size(), 2u);

    EditorTabChanged(ws, 0);
    EXPECT_EQ(ws.ActiveEditorView, app::EditorView::Source);
    EXPECT_EQ(ws.PrintSource, app::PrintChoice::Source);
    EditorTabChanged(ws, 1);
    EXPECT_EQ(ws.ActiveEditorView, app::EditorView::Listing);
    EXPECT_EQ(ws.PrintSource, app::PrintChoice::Listing);
}

TEST_F(EditorRules, CloseQuery) {
    ws.SourceFileName = "/w/DEMO.ASM";
    int saves = 0;
    bool saveResult = true;
    auto save = [&](bool saveAs) {
        EXPECT_FALSE(saveAs);
        ++saves;
        return saveResult;
    };
    ws.Modified = true;
    ws.Busy = true;
    EXPECT_FALSE(EditorCloseQuery(ws, ui, save));
    EXPECT_TRUE(ui.Messages.empty()); // refused without a question
    ws.Busy = false;

    ui.Answers = {MessageAnswer::Cancel};
    EXPECT_FALSE(EditorCloseQuery(ws, ui, save));
    EXPECT_TRUE(ws.Modified);
    EXPECT_EQ(ui.Messages.back().Text, "Save changes to /w/DEMO.ASM");
    EXPECT_EQ(ui.Messages.back().Buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(ui.Beeps.back(), BeepKind::Question);

    saveResult = false;
    ui.Answers = {MessageAnswer::Yes};
    EXPECT_FALSE(EditorCloseQuery(ws, ui, save)); // a failed save keeps it open
    EXPECT_TRUE(ws.Modified);

    saveResult = true;
    ui.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(EditorCloseQuery(ws, ui, save));
    EXPECT_EQ(saves, 2);

    ws.Modified = true;
    ui.Answers = {MessageAnswer::No};
    EXPECT_TRUE(EditorCloseQuery(ws, ui, save));
    EXPECT_FALSE(ws.Modified);
    EXPECT_EQ(saves, 2);
}

TEST_F(EditorRules, MaximisedBesideTheMainStrip) {
    const Rect screen{0, 0, 1024, 768};
    const Rect top = MaximisedEditorRect(screen, {10, 0, 640, 60});
    EXPECT_EQ(top.Top, 60);
    EXPECT_EQ(top.Height, 708);
    EXPECT_EQ(top.Width, 1024);
    const Rect bottom = MaximisedEditorRect(screen, {10, 700, 640, 60});
    EXPECT_EQ(bottom.Top, 0);
    EXPECT_EQ(bottom.Height, 700);
}

} // namespace
} // namespace orb::editor
