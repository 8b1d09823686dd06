#include "orb/core/editor/line_tracking.h"

#include <algorithm>

namespace orb::editor {

namespace {

constexpr int LastFlagLine = static_cast<int>(app::MaxSourceLines);

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool InTable(std::int32_t line) {
    return line >= 1 && line <= LastFlagLine;
}

// A line's text without the blanks around it: what the halt line is recognised by.
std::string Trimmed(const std::string& text) {
    auto begin = std::find_if_not(text.begin(), text.end(), IsBlankChar);
    auto end =
        std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), IsBlankChar);
    return std::string(begin, end.base());
}

} // namespace

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsBlankChar);
}

std::int32_t LineAfterEdit(const LineEdit& edit, std::int32_t line) {
    const std::int32_t first = edit.Line;
    const std::int32_t k = edit.LineEnds;
    if (line < first || k == 0)
        return line;
    if (edit.What == LineEdit::Kind::Insert) {
        if (line > first)
            return line + k;
        // The split line: its text went with the part after the split point when only
        // blanks came before it.
        return edit.HeadBlank && !edit.TailBlank ? first + k : first;
    }
    if (line > first + k)
        return line - k;
    if (line == first)
        return edit.HeadBlank ? -1 : first;
    if (line == first + k)
        return edit.TailBlank ? -1 : first;
    return -1; // a line wholly inside the deleted text
}

void LineTracker::TextLoaded(const app::Workspace& ws) {
    disk_ = ws.LineBreakpoints;
    unsaved_ = false;
    haltLine_ = -1;
    haltText_.clear();
    removals_.clear();
    redone_.reset();
    undoToken_.reset();
}

void LineTracker::TextSaved(const app::Workspace& ws) {
    disk_ = ws.LineBreakpoints;
    unsaved_ = false;
}

void LineTracker::TextDiscarded(app::Workspace& ws) {
    if (unsaved_)
        ws.LineBreakpoints = disk_;
    unsaved_ = false;
}

void LineTracker::NoteHaltLine(const app::Workspace& ws, const LineTextFn& lineText) {
    const std::int32_t exec = ws.Target.ExecLine;
    // While the text is the one built, the halt line's text is the build's.
    if (exec == haltLine_ && ws.NeedsBuild)
        return;
    haltLine_ = exec;
    haltText_ = exec >= 1 ? Trimmed(lineText(exec)) : std::string();
}

void LineTracker::CheckHaltLine(app::Workspace& ws, const LineTextFn& lineText) {
    std::int32_t& exec = ws.Target.ExecLine;
    if (exec >= 1 && Trimmed(lineText(exec)) != haltText_)
        exec = -1;
    haltLine_ = exec;
}

void LineTracker::Move(app::Workspace& ws, const LineEdit& edit) {
    if (edit.LineEnds == 0)
        return;
    auto& flags = ws.LineBreakpoints;
    std::array<std::uint8_t, app::MaxSourceLines + 1> moved{};
    for (int line = std::max(edit.Line, 1); line <= LastFlagLine; ++line) {
        if (flags[line] != 1)
            continue;
        if (const std::int32_t to = LineAfterEdit(edit, line); InTable(to))
            moved[to] = 1;
    }
    // The lines above the edit keep their flags.
    std::copy(flags.begin(), flags.begin() + std::clamp(edit.Line, 1, LastFlagLine + 1),
              moved.begin());
    flags = moved;
    ws.Target.ExecLine = LineAfterEdit(edit, ws.Target.ExecLine);
    for (app::ProgramWord& word : ws.ProgramImage)
        if (word.SourceLine >= 0)
            word.SourceLine = LineAfterEdit(edit, word.SourceLine);
}

std::optional<LineTracker::Removal> LineTracker::Record(const app::Workspace& ws,
                                                        const LineEdit& edit) const {
    Removal r;
    r.Line = edit.Line;
    r.LineEnds = edit.LineEnds;
    bool lost = false;
    const int last = edit.Line + edit.LineEnds;
    for (int line = edit.Line; line <= last; ++line) {
        const std::uint8_t flag = InTable(line) ? ws.LineBreakpoints[line] : 0;
        r.Flags.push_back(flag);
        lost = lost || flag == 1;
    }
    for (std::size_t a = 0; a < ws.ProgramImage.size(); ++a) {
        const std::int32_t line = ws.ProgramImage[a].SourceLine;
        if (line >= edit.Line && line <= last)
            r.Map.push_back({static_cast<std::uint16_t>(a), line, -1});
    }
    const std::int32_t exec = ws.Target.ExecLine;
    if (exec >= edit.Line && exec <= last)
        r.ExecBefore = exec;
    if (!lost && r.Map.empty() && r.ExecBefore == -1)
        return std::nullopt;
    return r;
}

void LineTracker::Restore(app::Workspace& ws, const Removal& removal, std::uint8_t flagNow,
                          std::int32_t execNow, const std::vector<std::int32_t>& mapNow) {
    // Only what is still as the deletion left it goes back: a breakpoint toggled on the
    // joined line since, or a line map of a later build, stays as it is.
    if (flagNow == removal.FlagAfter)
        for (std::size_t i = 0; i < removal.Flags.size(); ++i)
            if (const int line = removal.Line + static_cast<int>(i); InTable(line))
                ws.LineBreakpoints[line] = removal.Flags[i];
    for (std::size_t i = 0; i < removal.Map.size(); ++i)
        if (mapNow[i] == removal.Map[i].After)
            ws.ProgramImage[removal.Map[i].Address].SourceLine = removal.Map[i].Before;
    if (execNow == removal.ExecAfter && removal.ExecBefore != -1)
        ws.Target.ExecLine = removal.ExecBefore;
}

std::optional<int> LineTracker::Apply(app::Workspace& ws, const LineEdit& edit,
                                      const LineTextFn& lineText) {
    if (!unsaved_) {
        // The first change since the text was loaded or saved: the breakpoints as they are
        // now are the ones that agree with the file on disk.
        disk_ = ws.LineBreakpoints;
        unsaved_ = true;
    }
    std::optional<Removal> removal;
    if (edit.What == LineEdit::Kind::Delete && edit.LineEnds > 0 &&
        edit.From != LineEdit::Origin::Undo)
        removal = Record(ws, edit);

    std::optional<Removal> restore;
    if (edit.What == LineEdit::Kind::Insert && edit.From == LineEdit::Origin::Undo &&
        edit.LineEnds > 0 && undoToken_) {
        auto it = removals_.find(*undoToken_);
        if (it != removals_.end() && it->second.Line == edit.Line &&
            it->second.LineEnds == edit.LineEnds)
            restore = it->second;
        undoToken_.reset();
    }
    const std::uint8_t flagNow = InTable(edit.Line) ? ws.LineBreakpoints[edit.Line] : 0;
    const std::int32_t execNow = ws.Target.ExecLine;
    std::vector<std::int32_t> mapNow;
    if (restore)
        for (const Removal::MapEntry& entry : restore->Map)
            mapNow.push_back(ws.ProgramImage[entry.Address].SourceLine);

    Move(ws, edit);
    if (restore)
        Restore(ws, *restore, flagNow, execNow, mapNow);
    CheckHaltLine(ws, lineText);

    if (!removal)
        return std::nullopt;
    removal->FlagAfter = InTable(edit.Line) ? ws.LineBreakpoints[edit.Line] : 0;
    removal->ExecAfter = ws.Target.ExecLine;
    for (Removal::MapEntry& entry : removal->Map)
        entry.After = ws.ProgramImage[entry.Address].SourceLine;
    if (edit.From == LineEdit::Origin::Redo) {
        redone_ = std::move(removal);
        return std::nullopt;
    }
    const int token = nextToken_++;
    removals_[token] = std::move(*removal);
    return token;
}

void LineTracker::UndoRecordReached(int token, LineEdit::Origin from) {
    if (from == LineEdit::Origin::Undo) {
        undoToken_ = token;
        return;
    }
    if (from == LineEdit::Origin::Redo && redone_) {
        removals_[token] = std::move(*redone_);
        redone_.reset();
    }
}

} // namespace orb::editor
