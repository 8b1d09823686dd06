// Breakpoints, the halt line and the line map following their text through the edits a
// user makes: a small text model reports each edit as the source view does.
#include "orb/core/editor/line_tracking.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orb/core/editor/editor_rules.h"

namespace orb::editor {
namespace {

using Kind = LineEdit::Kind;
using Origin = LineEdit::Origin;

// The source view's text as lines, changed as the view changes it; each change is reported
// to the tracker as a LineEdit. Lines and columns count from 1 and 0.
struct Source {
    std::vector<std::string> Lines;
    app::Workspace& Ws;
    LineTracker& Tracker;
    std::optional<int> LastToken;

    std::string Text(int line) const {
        return line >= 1 && line <= static_cast<int>(Lines.size()) ? Lines[line - 1] : "";
    }
    LineTextFn TextFn() const {
        return [this](int line) { return Text(line); };
    }
    void Report(Kind kind, Origin from, int line, int lineEnds, const std::string& head,
                const std::string& tail) {
        const LineEdit edit{kind, from, line, lineEnds, IsBlank(head), IsBlank(tail)};
        LastToken = Tracker.Apply(Ws, edit, TextFn());
    }

    void Insert(int line, std::size_t column, const std::string& text, Origin from = Origin::User) {
        std::string& at = Lines[line - 1];
        const std::string head = at.substr(0, column);
        const std::string tail = at.substr(column);
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            parts.push_back(text.substr(start, nl - start));
        parts.push_back(text.substr(start));
        at = head + parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i)
            Lines.insert(Lines.begin() + line - 1 + static_cast<long>(i), parts[i]);
        Lines[line - 1 + parts.size() - 1] += tail;
        Report(Kind::Insert, from, line, static_cast<int>(parts.size() - 1), head, tail);
    }
    // Deletes from (line, column) to (toLine, toColumn); returns the deleted text.
    std::string Delete(int line, std::size_t column, int toLine, std::size_t toColumn,
                       Origin from = Origin::User) {
        std::string removed;
        for (int l = line; l <= toLine; ++l) {
            const std::string& t = Lines[l - 1];
            const std::size_t b = l == line ? column : 0;
            const std::size_t e = l == toLine ? toColumn : t.size();
            removed += t.substr(b, e - b) + (l < toLine ? "\n" : "");
        }
        const std::string head = Lines[line - 1].substr(0, column);
        const std::string tail = Lines[toLine - 1].substr(toColumn);
        Lines[line - 1] = head + tail;
        Lines.erase(Lines.begin() + line, Lines.begin() + toLine);
        Report(Kind::Delete, from, line, toLine - line, head, tail);
        return removed;
    }
    int End(int line) const { return static_cast<int>(Lines[line - 1].size()); }
};

struct LineTracking : ::testing::Test {
    std::unique_ptr<app::Workspace> owned = std::make_unique<app::Workspace>();
    app::Workspace& ws = *owned;
    LineTracker tracker;
    Source src{{}, ws, tracker, {}};

    // 30 indented instruction lines, breakpoints on 5, 10, 11, 20 and 25 (as a user set
    // them), the text loaded.
    void SetUp() override {
        src.Lines.clear();
        for (int i = 1; i <= 30; ++i)
            src.Lines.push_back("        NOP     ; line " + std::to_string(i));
        ws.LineBreakpoints.fill(0);
        for (int line : {5, 10, 11, 20, 25})
            ws.LineBreakpoints[line] = 1;
        tracker.TextLoaded(ws);
    }
    std::vector<int> Flagged() const {
        return BreakpointLines(ws, static_cast<int>(app::MaxSourceLines));
    }
    // The lines that hold the text the breakpoints were set on, as " line n" says.
    std::vector<int> FlaggedTexts() const {
        std::vector<int> texts;
        for (int l : Flagged()) {
            const std::string t = src.Text(l);
            const std::size_t at = t.rfind("line ");
            texts.push_back(at == std::string::npos ? -l : std::stoi(t.substr(at + 5)));
        }
        return texts;
    }
};

const std::vector<int> Original = {5, 10, 11, 20, 25};

TEST_F(LineTracking, BreakpointsStayWithTheTextOfTheirLine) {
    struct Case {
        const char* What;
        void (*Edit)(Source&);
        std::vector<int> Lines; // where the flags are after the edit
    };
    const Case cases[] = {
        {"Enter at the end of line 10",
         [](Source& s) { s.Insert(10, s.End(10), "\n"); },
         {5, 10, 12, 21, 26}},
        {"Enter at the start of line 10",
         [](Source& s) { s.Insert(10, 0, "\n"); },
         {5, 11, 12, 21, 26}},
        {"Home (after the indent) then Enter on line 10",
         [](Source& s) { s.Insert(10, 8, "\n"); },
         {5, 11, 12, 21, 26}},
        {"Enter in the middle of line 10's instruction",
         [](Source& s) { s.Insert(10, 10, "\n"); },
         {5, 10, 12, 21, 26}},
        {"Enter at the start of the first line",
         [](Source& s) { s.Insert(1, 0, "\n"); },
         {6, 11, 12, 21, 26}},
        {"three lines pasted at the start of line 10",
         [](Source& s) { s.Insert(10, 0, "a\nb\nc\n"); },
         {5, 13, 14, 23, 28}},
        {"three lines pasted at the end of line 9",
         [](Source& s) { s.Insert(9, s.End(9), "\na\nb\nc"); },
         {5, 13, 14, 23, 28}},
        {"the whole line above a breakpoint deleted",
         [](Source& s) { s.Delete(9, 0, 10, 0); },
         {5, 9, 10, 19, 24}},
        {"a breakpoint's whole line deleted",
         [](Source& s) { s.Delete(10, 0, 11, 0); },
         {5, 10, 19, 24}},
        {"a line deleted from the end of the line before",
         [](Source& s) { s.Delete(9, s.End(9), 10, s.End(10)); },
         {5, 10, 19, 24}},
        {"Backspace joining lines 10 and 11",
         [](Source& s) { s.Delete(10, s.End(10), 11, 0); },
         {5, 10, 19, 24}},
        {"a selection from inside line 9 to inside line 11 deleted",
         [](Source& s) { s.Delete(9, 12, 11, 12); },
         {5, 9, 18, 23}},
        {"a change within a line", [](Source& s) { s.Insert(10, 8, "; "); }, Original},
    };
    for (const Case& c : cases) {
        SetUp();
        c.Edit(src);
        EXPECT_EQ(Flagged(), c.Lines) << c.What;
    }
}

TEST_F(LineTracking, UndoAndRedoBringBackWhatADeletionTook) {
    // Backspace joins 10 and 11: one breakpoint on the joined line; undo brings both back.
    const std::size_t at = static_cast<std::size_t>(src.End(10));
    const std::string removed = src.Delete(10, at, 11, 0);
    ASSERT_TRUE(src.LastToken);
    const int token = *src.LastToken;
    EXPECT_EQ(Flagged(), (std::vector<int>{5, 10, 19, 24}));
    tracker.UndoRecordReached(token, Origin::Undo);
    src.Insert(10, at, removed, Origin::Undo);
    EXPECT_EQ(FlaggedTexts(), Original);
    EXPECT_EQ(Flagged(), Original);

    // Redo joins them again; a second undo restores them again.
    src.Delete(10, at, 11, 0, Origin::Redo);
    tracker.UndoRecordReached(token, Origin::Redo);
    EXPECT_EQ(Flagged(), (std::vector<int>{5, 10, 19, 24}));
    tracker.UndoRecordReached(token, Origin::Undo);
    src.Insert(10, at, removed, Origin::Undo);
    EXPECT_EQ(Flagged(), Original);
}

TEST_F(LineTracking, UndoOfAnInsertionFollowsTheRulesAlone) {
    src.Insert(10, src.End(10), "\n"); // Enter, then Ctrl+Z
    EXPECT_FALSE(src.LastToken);
    src.Delete(10, src.End(10), 11, 0, Origin::Undo);
    EXPECT_EQ(Flagged(), Original);
    src.Insert(10, 0, "a\nb\n"); // a paste above a breakpoint, then Ctrl+Z
    src.Delete(10, 0, 12, 0, Origin::Undo);
    EXPECT_EQ(Flagged(), Original);
    EXPECT_EQ(FlaggedTexts(), Original);
}

TEST_F(LineTracking, ADeletedBreakpointLineComesBackWithUndoUnlessToggledSince) {
    const std::string removed = src.Delete(10, 0, 11, 0);
    const int token = *src.LastToken;
    EXPECT_EQ(Flagged(), (std::vector<int>{5, 10, 19, 24}));
    tracker.UndoRecordReached(token, Origin::Undo);
    src.Insert(10, 0, removed, Origin::Undo);
    EXPECT_EQ(Flagged(), Original);

    // Joined, the joined line's breakpoint toggled off, then undone: the user's toggle holds.
    const std::size_t at = static_cast<std::size_t>(src.End(10));
    const std::string joined = src.Delete(10, at, 11, 0);
    const int again = *src.LastToken;
    ws.LineBreakpoints[10] = 0;
    tracker.UndoRecordReached(again, Origin::Undo);
    src.Insert(10, at, joined, Origin::Undo);
    EXPECT_EQ(Flagged(), (std::vector<int>{5, 20, 25}));
}

TEST_F(LineTracking, FlagsStayInsideTheTable) {
    ws.LineBreakpoints.fill(0);
    ws.LineBreakpoints[32767] = 1;
    ws.LineBreakpoints[32768] = 1;
    const LineEdit enter{Kind::Insert, Origin::User, 100, 1, false, true};
    tracker.Apply(ws, enter, src.TextFn());
    EXPECT_EQ(Flagged(), std::vector<int>{32768}); // 32767 moved down; 32768 fell off
    const LineEdit join{Kind::Delete, Origin::User, 40000, 1, false, false};
    tracker.Apply(ws, join, src.TextFn()); // below the table: nothing moves
    EXPECT_EQ(Flagged(), std::vector<int>{32768});
}

TEST_F(LineTracking, TheHaltLineFollowsItsTextOrIsCleared) {
    ws.Target.ExecLine = 20;
    ws.NeedsBuild = false;
    tracker.NoteHaltLine(ws, src.TextFn());
    ws.NeedsBuild = true; // the edits below

    src.Insert(1, 0, "a\nb\nc\n"); // three lines above it
    EXPECT_EQ(ws.Target.ExecLine, 23);
    tracker.NoteHaltLine(ws, src.TextFn()); // a repaint changes nothing
    EXPECT_EQ(ws.Target.ExecLine, 23);
    src.Insert(5, 8, "; "); // another line changed
    EXPECT_EQ(ws.Target.ExecLine, 23);
    src.Insert(23, src.End(23), "\n"); // Enter at its end: its text stays
    EXPECT_EQ(ws.Target.ExecLine, 23);
    src.Insert(23, 8, "x"); // its own text changed
    EXPECT_EQ(ws.Target.ExecLine, -1);

    // A deleted halt line comes back with Ctrl+Z.
    SetUp();
    ws.Target.ExecLine = 20;
    ws.NeedsBuild = false;
    tracker.NoteHaltLine(ws, src.TextFn());
    const std::size_t at = static_cast<std::size_t>(src.End(19));
    const std::string removed = src.Delete(19, at, 20, src.End(20));
    EXPECT_EQ(ws.Target.ExecLine, -1);
    tracker.UndoRecordReached(*src.LastToken, Origin::Undo);
    src.Insert(19, at, removed, Origin::Undo);
    EXPECT_EQ(ws.Target.ExecLine, 20);
}

TEST_F(LineTracking, TheLineMapFollowsItsText) {
    ws.ProgramImage[0x1A].SourceLine = 12;
    ws.ProgramImage[0x1B].SourceLine = 13;
    ws.ProgramImage[0x05].SourceLine = 3;
    src.Insert(4, 0, "x\n");
    EXPECT_EQ(ws.ProgramImage[0x1A].SourceLine, 13);
    EXPECT_EQ(ws.ProgramImage[0x05].SourceLine, 3);
    const std::string removed = src.Delete(13, 0, 14, 0); // line 13 (was 12) deleted
    EXPECT_EQ(ws.ProgramImage[0x1A].SourceLine, -1);
    EXPECT_EQ(ws.ProgramImage[0x1B].SourceLine, 13);
    tracker.UndoRecordReached(*src.LastToken, Origin::Undo);
    src.Insert(13, 0, removed, Origin::Undo);
    EXPECT_EQ(ws.ProgramImage[0x1A].SourceLine, 13);
    EXPECT_EQ(ws.ProgramImage[0x1B].SourceLine, 14);
}

TEST_F(LineTracking, DiscardedTextLeavesTheBreakpointsOfTheFileOnDisk) {
    // A toggle before the first edit belongs to the text on disk; edits and later toggles
    // do not.
    ws.LineBreakpoints[2] = 1;
    src.Insert(1, 0, "\n\n\n");
    ws.LineBreakpoints[1] = 1;
    EXPECT_TRUE(tracker.Unsaved());
    tracker.TextDiscarded(ws);
    EXPECT_EQ(Flagged(), (std::vector<int>{2, 5, 10, 11, 20, 25}));

    // After a save, the saved flags are the disk's.
    src.Insert(1, 0, "\n");
    tracker.TextSaved(ws);
    EXPECT_FALSE(tracker.Unsaved());
    src.Insert(1, 0, "\n");
    tracker.TextDiscarded(ws);
    EXPECT_EQ(Flagged(), (std::vector<int>{3, 6, 11, 12, 21, 26}));
    tracker.TextDiscarded(ws); // nothing unsaved: the flags stay
    EXPECT_EQ(Flagged(), (std::vector<int>{3, 6, 11, 12, 21, 26}));
}

} // namespace
} // namespace orb::editor
