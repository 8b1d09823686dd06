// Search and replace of the editor: the search state (the kind of the last search, its texts
// and option bits), the rule that fills the find text from the selection, and the Find
// Next, Replace and Search Again steps over the text views behind TextSearcher.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orb/core/app/workspace.h"
#include "orb/core/ui_port.h"

namespace orb::editor {

// SearchOptions bits, as the text views take them.
inline constexpr std::uint8_t SearchBackwards = 0x02;
inline constexpr std::uint8_t SearchMatchCase = 0x04;
inline constexpr std::uint8_t SearchReplace = 0x10;
inline constexpr std::uint8_t SearchReplaceAll = 0x20;
inline constexpr std::uint8_t SearchWholeWords = 0x40;

inline constexpr std::size_t MaxSearchTextLength = 255;
inline constexpr int MaxSelectionWidth = 50;      // wider selections do not fill the find text
inline constexpr std::size_t SelectionScope = 80; // at most this much of the selection is taken

inline constexpr std::string_view SearchNotFoundText = "Search string '";
inline constexpr std::string_view ReplaceNotFoundText = "Replace string '";
inline constexpr std::string_view NotFoundTail = "' not found";

// The source view's selection; columns count from 0 within their lines.
struct Selection {
    bool Any = false;
    int StartLine = 0;
    int StartColumn = 0;
    int EndLine = 0;
    int EndColumn = 0;
};

// Search...'s find text: the selected part of a one-line selection at most 50 characters
// wide (at most 80 of them), wherever it starts on its line; nothing otherwise (the dialog
// keeps its previous text).
std::optional<std::string> FindTextFromSelection(const Selection& selection,
                                                 std::string_view lineText);

// What the dialog holds.
struct DialogValues {
    std::string FindText;
    std::string ReplaceText;
    bool Down = true; // fixed: the dialog offers no other direction
    bool WholeWord = false;
    bool MatchCase = false;
};

enum class SearchView { Source, Listing };

// The text views' search operations.
class TextSearcher {
public:
    virtual ~TextSearcher() = default;
    // Searches from the caret of view; true when found (the match becomes the selection).
    virtual bool Find(SearchView view, const std::string& text, std::uint8_t options) = 0;
    // Replaces in the source view; the number of replacements, or -1 when text does not
    // occur.
    virtual int Replace(const std::string& text, const std::string& replacement,
                        std::uint8_t options) = 0;
};

enum class SearchKind : std::uint16_t { None = 0, Find = 1, Replace = 2 };

class SearchState {
public:
    SearchKind LastSearchKind = SearchKind::None;
    std::string SearchText;
    std::string ReplaceText;
    std::uint8_t SearchOptions = 0;

    // Find Next: in the source view while ActiveEditorView is 1, else in the listing.
    void FindNext(const DialogValues& dialog, app::Workspace& ws, UiPort& ui, TextSearcher& views);
    // Replace or Replace All, always in the source view.
    void Replace(const DialogValues& dialog, bool all, app::Workspace& ws, UiPort& ui,
                 TextSearcher& views);
    // Repeats the last Find Next or Replace with the dialog's current values; nothing
    // before the first search.
    void SearchAgain(const DialogValues& dialog, app::Workspace& ws, UiPort& ui,
                     TextSearcher& views);

private:
    void Begin(SearchKind kind, const DialogValues& dialog, app::Workspace& ws, UiPort& ui);
};

} // namespace orb::editor
