#include "orb/core/views/breakpoint_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "orb/core/app/workspace.h"

namespace orb::views {
namespace {

// A program of 0x30 words, line i + 1 at address i, labels at 0x05 and 0x20.
std::unique_ptr<app::Workspace> Program() {
    auto ws = std::make_unique<app::Workspace>();
    ws->Device.ProgramTop = 0x3FF;
    for (std::int32_t a = 0; a < 0x30; ++a) {
        ws->ProgramImage[static_cast<std::size_t>(a)].Instruction = 0;
        ws->ProgramImage[static_cast<std::size_t>(a)].SourceLine = a + 1;
    }
    ws->LabelTable[0] = {"start", 0x05};
    ws->LabelTable[1] = {"save_sum", 0x20};
    return ws;
}

TEST(BreakpointRows, AddressOrderLabelsLinesAndUnplacedLinesLast) {
    auto ws = Program();
    ws->ProgramImage[0x23].Breakpoint = 1; // planted, its line flagged too
    ws->LineBreakpoints[0x24] = 1;
    ws->ProgramImage[0x03].Breakpoint = 1; // from the code window, before the first label
    ws->LineBreakpoints[0x09] = 1;         // flagged, not planted yet: address 08
    ws->LineBreakpoints[0x50] = 1;         // a line without code in the last build
    ws->ProgramImage[0x2F].SourceLine = -1;
    ws->ProgramImage[0x2F].Breakpoint = 1; // no source line

    const std::vector<BreakpointRow> rows = BreakpointRows(*ws);
    ASSERT_EQ(rows.size(), 5u);
    const std::pair<std::int32_t, std::int32_t> addressAndLine[] = {
        {0x03, 0x04}, {0x08, 0x09}, {0x23, 0x24}, {0x2F, -1}, {-1, 0x50}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Address, addressAndLine[i].first) << i;
        EXPECT_EQ(rows[i].Line, addressAndLine[i].second) << i;
    }
    EXPECT_EQ(rows[0].Label, "");
    EXPECT_EQ(rows[1].Label, "start+3");
    EXPECT_EQ(rows[2].Label, "save_sum+3");
    EXPECT_EQ(BreakpointRowText(rows[2], "        call    accumulate"),
              "0023  save_sum+3  36:         call    accumulate");
    EXPECT_EQ(BreakpointRowText(rows[3], ""), "002F  save_sum+15");
    EXPECT_EQ(BreakpointRowText(rows[4], "nop"), "----  80: nop");
    EXPECT_EQ(LabelWithOffset(*ws, 0x20), "save_sum");
}

TEST(BreakpointRows, RunToCursorsStopPointIsNotListed) {
    auto ws = Program();
    ws->ProgramImage[0x10].Breakpoint = 1;
    ws->ProgramImage[0x12].Breakpoint = 1;
    ws->CursorStopAddress = 0x12;
    const auto rows = BreakpointRows(*ws);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Address, 0x10);
}

TEST(BreakpointRows, NoProgramNoBreakpointsNoRows) {
    auto ws = std::make_unique<app::Workspace>();
    EXPECT_TRUE(BreakpointRows(*ws).empty());
    ws->LineBreakpoints[3] = 1; // a source never built: its line alone
    const auto rows = BreakpointRows(*ws);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Address, -1);
    EXPECT_EQ(rows[0].Line, 3);
}

TEST(BreakpointRows, DoubleClickShowsTheLineElseTheAddress) {
    struct Case {
        BreakpointRow Row;
        bool Editor, Code;
        BreakpointShows Shows;
    };
    const Case cases[] = {
        {{0x10, 17, {}}, true, true, BreakpointShows::SourceLine},
        {{0x10, 17, {}}, false, true, BreakpointShows::CodeAddress}, // a program without source
        {{0x10, -1, {}}, true, true, BreakpointShows::CodeAddress},
        {{0x10, -1, {}}, true, false, BreakpointShows::Nothing},
        {{-1, 17, {}}, false, true, BreakpointShows::Nothing}, // a line not built yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownByDoubleClick(c.Row, c.Editor, c.Code), c.Shows)
            << c.Row.Address << " " << c.Row.Line << " " << c.Editor << c.Code;
}

} // namespace
} // namespace orb::views
