// Search and replace: the find text taken from the selection, the option bits, the view
// searched, Search Again and the "not found" boxes.
#include "orb/core/editor/search.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/recording_ui_port.h"

namespace orb::editor {
namespace {

// Records each call; answers from its two fields.
struct FakeViews : TextSearcher {
    struct Call {
        bool IsReplace;
        SearchView View;
        std::string Text;
        std::string Replacement;
        std::uint8_t Options;
    };
    std::vector<Call> Calls;
    bool Found = true;
    int Replacements = 1;

    bool Find(SearchView view, const std::string& text, std::uint8_t options) override {
        Calls.push_back({false, view, text, {}, options});
        return Found;
    }
    int Replace(const std::string& text, const std::string& replacement,
                std::uint8_t options) override {
        Calls.push_back({true, SearchView::Source, text, replacement, options});
        return Replacements;
    }
};

struct Search : ::testing::Test {
    std::unique_ptr<app::Workspace> owned = std::make_unique<app::Workspace>();
    app::Workspace& ws = *owned;
    testing::RecordingUiPort ui;
    FakeViews views;
    SearchState state;
};

TEST(FindTextFromSelection, OneLineAtMostFiftyWide) {
    const std::string line = "LOOP    DECFSZ  COUNT,F";
    const std::string wide(120, 'x');
    struct Case {
        Selection Sel;
        std::string Line; // a copy: a view of a line built in the table would dangle
        std::optional<std::string> Expected;
    };
    const Case cases[] = {
        {{true, 4, 0, 4, 4}, line, "LOOP"},
        {{true, 4, 8, 4, 14}, line, "DECFSZ"},
        {{false, 4, 0, 4, 4}, line, std::nullopt},           // no selection
        {{true, 4, 0, 5, 4}, line, std::nullopt},            // two lines
        {{true, 1, 0, 1, 50}, wide, std::string(50, 'x')},   // 50 wide
        {{true, 1, 0, 1, 51}, wide, std::nullopt},           // 51 wide
        {{true, 1, 60, 1, 100}, wide, std::string(40, 'x')}, // past column 80 too
        {{true, 1, 76, 1, 96}, std::string(76, ' ') + "MOVWF   PORTB ; out", "MOVWF   PORTB ; out"},
        {{true, 1, 130, 1, 140}, wide, ""}, // past the end of the line
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTextFromSelection(c.Sel, c.Line), c.Expected)
            << c.Sel.StartColumn << "-" << c.Sel.EndColumn;
}

TEST_F(Search, FindNextSearchesTheViewShownWithItsOptions) {
    ws.Commands[app::Command::EditSearchAgain].Enabled = false;
    state.FindNext({"LOOP", "", true, false, false}, ws, ui, views);
    state.FindNext({"LOOP", "", true, true, false}, ws, ui, views);
    state.FindNext({"LOOP", "", true, false, true}, ws, ui, views);
    ws.ActiveEditorView = app::EditorView::Listing;
    state.FindNext({"LOOP", "", true, true, true}, ws, ui, views);
    ASSERT_EQ(views.Calls.size(), 4u);
    EXPECT_EQ(views.Calls[0].Options, 0);
    EXPECT_EQ(views.Calls[1].Options, SearchWholeWords);
    EXPECT_EQ(views.Calls[2].Options, SearchMatchCase);
    EXPECT_EQ(views.Calls[3].Options, SearchWholeWords | SearchMatchCase);
    EXPECT_EQ(views.Calls[0].View, SearchView::Source);
    EXPECT_EQ(views.Calls[3].View, SearchView::Listing);
    EXPECT_FALSE(views.Calls[3].IsReplace);
    EXPECT_EQ(state.LastSearchKind, SearchKind::Find);
    EXPECT_EQ(state.SearchText, "LOOP");
    EXPECT_TRUE(ws.Commands[app::Command::EditSearchAgain].Enabled);
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(Search, ReplaceChangesTheSourceEvenWithTheListingShown) {
    ws.ActiveEditorView = app::EditorView::Listing;
    state.Replace({"LOOP", "AGAIN", true, false, true}, false, ws, ui, views);
    state.Replace({"LOOP", "AGAIN", true, true, false}, true, ws, ui, views);
    ASSERT_EQ(views.Calls.size(), 2u);
    EXPECT_TRUE(views.Calls[0].IsReplace);
    EXPECT_EQ(views.Calls[0].Replacement, "AGAIN");
    EXPECT_EQ(views.Calls[0].Options, SearchReplace | SearchMatchCase);
    EXPECT_EQ(views.Calls[1].Options, SearchReplace | SearchReplaceAll | SearchWholeWords);
    EXPECT_EQ(state.LastSearchKind, SearchKind::Replace);
    EXPECT_EQ(state.ReplaceText, "AGAIN");
}

TEST_F(Search, NotFoundBoxes) {
    views.Found = false;
    views.Replacements = -1;
    state.FindNext({"NOPE", "", true, false, false}, ws, ui, views);
    state.Replace({"NOPE", "X", true, false, false}, true, ws, ui, views);
    views.Replacements = 0; // only -1 means the text does not occur
    state.Replace({"NOPE", "X", true, false, false}, false, ws, ui, views);
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[0].Text, "Search string 'NOPE' not found");
    EXPECT_EQ(ui.Messages[1].Text, "Replace string 'NOPE' not found");
    EXPECT_EQ(ui.Messages[1].Icon, MessageIcon::Information);
    EXPECT_EQ(ui.Messages[1].Buttons, MessageButtons::Ok);
    EXPECT_EQ(ui.Beeps, (std::vector<BeepKind>{BeepKind::Information, BeepKind::Information}));
}

TEST_F(Search, SearchAgainRepeatsTheLastKindWithTheDialogValues) {
    state.SearchAgain({"LOOP", "", true, false, false}, ws, ui, views);
    EXPECT_TRUE(views.Calls.empty()); // nothing before the first search

    state.FindNext({"LOOP", "", true, false, false}, ws, ui, views);
    state.SearchAgain({"COUNT", "", true, false, true}, ws, ui, views);
    ASSERT_EQ(views.Calls.size(), 2u);
    EXPECT_FALSE(views.Calls[1].IsReplace);
    EXPECT_EQ(views.Calls[1].Text, "COUNT");
    EXPECT_EQ(views.Calls[1].Options, SearchMatchCase);

    state.Replace({"LOOP", "AGAIN", true, false, false}, true, ws, ui, views);
    state.SearchAgain({"LOOP", "AGAIN", true, false, false}, ws, ui, views);
    ASSERT_EQ(views.Calls.size(), 4u);
    EXPECT_TRUE(views.Calls[3].IsReplace);
    EXPECT_EQ(views.Calls[3].Options, SearchReplace); // one Replace, not Replace All
}

TEST_F(Search, TextsAreKeptToTwoHundredFiftyFiveCharacters) {
    const std::string longText(300, 'a');
    state.Replace({longText, longText, true, false, false}, false, ws, ui, views);
    EXPECT_EQ(state.SearchText.size(), MaxSearchTextLength);
    EXPECT_EQ(state.ReplaceText.size(), MaxSearchTextLength);
}

} // namespace
} // namespace orb::editor
