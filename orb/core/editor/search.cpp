#include "orb/core/editor/search.h"

namespace orb::editor {

namespace {

std::string Cut(std::string_view text) {
    return std::string(text.substr(0, MaxSearchTextLength));
}

std::uint8_t DialogOptions(const DialogValues& dialog) {
    std::uint8_t options = 0;
    if (!dialog.Down)
        options |= SearchBackwards;
    if (dialog.WholeWord)
        options |= SearchWholeWords;
    if (dialog.MatchCase)
        options |= SearchMatchCase;
    return options;
}

void NotFound(UiPort& ui, std::string_view head, std::string_view text) {
    ui.Beep(BeepKind::Information);
    ui.MessageBox(std::string(head) + std::string(text) + std::string(NotFoundTail), {},
                  MessageIcon::Information, MessageButtons::Ok);
}

} // namespace

std::optional<std::string> FindTextFromSelection(const Selection& selection,
                                                 std::string_view lineText) {
    if (!selection.Any || selection.StartLine != selection.EndLine)
        return std::nullopt;
    const int width = selection.EndColumn - selection.StartColumn;
    if (width > MaxSelectionWidth || width < 0 || selection.StartColumn < 0)
        return std::nullopt;
    const auto start = static_cast<std::size_t>(selection.StartColumn);
    if (start >= lineText.size())
        return std::string();
    const std::string_view selected = lineText.substr(start, static_cast<std::size_t>(width));
    return std::string(selected.substr(0, SelectionScope));
}

void SearchState::Begin(SearchKind kind, const DialogValues& dialog, app::Workspace& ws,
                        UiPort& ui) {
    LastSearchKind = kind;
    ws.Commands[app::Command::EditSearchAgain].Enabled = true;
    ui.CommandsChanged();
    SearchText = Cut(dialog.FindText);
    SearchOptions = DialogOptions(dialog);
}

void SearchState::FindNext(const DialogValues& dialog, app::Workspace& ws, UiPort& ui,
                           TextSearcher& views) {
    Begin(SearchKind::Find, dialog, ws, ui);
    const SearchView view =
        ws.ActiveEditorView == app::EditorView::Source ? SearchView::Source : SearchView::Listing;
    if (!views.Find(view, SearchText, SearchOptions))
        NotFound(ui, SearchNotFoundText, SearchText);
}

void SearchState::Replace(const DialogValues& dialog, bool all, app::Workspace& ws, UiPort& ui,
                          TextSearcher& views) {
    Begin(SearchKind::Replace, dialog, ws, ui);
    ReplaceText = Cut(dialog.ReplaceText);
    SearchOptions |= SearchReplace;
    if (all)
        SearchOptions |= SearchReplaceAll;
    if (views.Replace(SearchText, ReplaceText, SearchOptions) == -1)
        NotFound(ui, ReplaceNotFoundText, SearchText);
}

void SearchState::SearchAgain(const DialogValues& dialog, app::Workspace& ws, UiPort& ui,
                              TextSearcher& views) {
    if (LastSearchKind == SearchKind::Find)
        FindNext(dialog, ws, ui, views);
    else if (LastSearchKind == SearchKind::Replace)
        Replace(dialog, false, ws, ui, views);
}

} // namespace orb::editor
