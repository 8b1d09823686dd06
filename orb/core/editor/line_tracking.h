// What stays attached to a source line while the user edits: the breakpoint flags, the halt
// line and the line map of the last build follow the text of their line through every
// edit (insertions and deletions at any column, joins, splits, pastes, undo and redo).
// The source view reports each change of its text as a LineEdit; the tracker moves what
// the workspace keeps per line. It also keeps the breakpoints as they are in the project
// file on disk, so that a project closed without saving writes breakpoints that agree with
// the source on disk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/workspace.h"

namespace orb::editor {

// One change of the source view's text. Lines count from 1.
struct LineEdit {
    enum class Kind : std::uint8_t { Insert, Delete };
    // Who made the change: the user's edits and the view's undo and redo of them.
    enum class Origin : std::uint8_t { User, Undo, Redo };

    Kind What = Kind::Insert;
    Origin From = Origin::User;
    int Line = 1;     // the line the change starts on
    int LineEnds = 0; // line ends inserted or removed
    // After the change: line Line holds only blanks before the change's start.
    bool HeadBlank = true;
    // After the change: the text that follows the change on its line holds only blanks
    // (an insertion's rest of line is on Line + LineEnds, a deletion's on Line).
    bool TailBlank = true;
};

// Where line `line` is after the edit: its text's line, or -1 when the edit deleted all of
// it. A line's text is what it holds apart from blanks: a split leaves it on the part that
// keeps the text before the split, unless only blanks came before the split point; a join
// keeps the text of both lines on the one line left.
std::int32_t LineAfterEdit(const LineEdit& edit, std::int32_t line);

// True when text holds nothing but blanks (spaces, tabs, line ends).
bool IsBlank(std::string_view text);

// The text of a source line (1-based) as the view holds it now.
using LineTextFn = std::function<std::string(int line)>;

class LineTracker {
public:
    // A new text in the view (a source loaded, a new project): the breakpoints are those of
    // the project file, and nothing recorded for undo applies any more.
    void TextLoaded(const app::Workspace& ws);
    // The view's text was written to the source file: its breakpoints are the ones on disk.
    void TextSaved(const app::Workspace& ws);
    // The view's text is thrown away unsaved: the breakpoints go back to the ones that
    // agree with the source on disk (those of the last load or save, with the toggles made
    // while the text was still the saved one).
    void TextDiscarded(app::Workspace& ws);
    // True while the view holds edits that were never saved.
    bool Unsaved() const { return unsaved_; }

    // The halt line the debugger shows, looked at whenever the editor repaints: a new one
    // has its text remembered, so that an edit of that text clears it.
    void NoteHaltLine(const app::Workspace& ws, const LineTextFn& lineText);

    // Moves the breakpoint flags, the halt line and the line map through one change of the
    // text. A user's deletion of line ends loses what the deleted lines carried; it is kept
    // under the returned token, which the view puts into its undo history so that undoing
    // the deletion brings it back (see UndoRecordReached).
    std::optional<int> Apply(app::Workspace& ws, const LineEdit& edit, const LineTextFn& lineText);
    // The view's undo or redo reached the token Apply gave: an undo restores what the
    // deletion lost when the view inserts the deleted text again (its next change); a redo
    // has just deleted it again and keeps what this deletion lost under the same token.
    void UndoRecordReached(int token, LineEdit::Origin from);

private:
    // What a deletion of line ends took from its lines.
    struct Removal {
        int Line = 0;
        int LineEnds = 0;
        std::vector<std::uint8_t> Flags; // the flags of Line .. Line + LineEnds before
        std::uint8_t FlagAfter = 0;      // the flag the deletion left on Line
        struct MapEntry {
            std::uint16_t Address = 0;
            std::int32_t Before = -1; // its line before the deletion
            std::int32_t After = -1;  // ... and after it
        };
        std::vector<MapEntry> Map;
        std::int32_t ExecBefore = -1;
        std::int32_t ExecAfter = -1;
    };

    std::array<std::uint8_t, app::MaxSourceLines + 1> disk_{};
    bool unsaved_ = false;
    std::int32_t haltLine_ = -1;
    std::string haltText_;
    std::map<int, Removal> removals_;
    int nextToken_ = 1;
    std::optional<Removal> redone_; // the last redone deletion, until its token arrives
    std::optional<int> undoToken_;  // a removal to restore at the next insertion undone

    void Move(app::Workspace& ws, const LineEdit& edit);
    std::optional<Removal> Record(const app::Workspace& ws, const LineEdit& edit) const;
    // Undoes what removal lost, where the workspace still holds what the deletion left:
    // flagNow, execNow and mapNow are the values before the undo's insertion moved them.
    static void Restore(app::Workspace& ws, const Removal& removal, std::uint8_t flagNow,
                        std::int32_t execNow, const std::vector<std::int32_t>& mapNow);
    void CheckHaltLine(app::Workspace& ws, const LineTextFn& lineText);
};

} // namespace orb::editor
