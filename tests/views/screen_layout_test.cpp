#include "orb/core/views/screen_layout.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orb::views {
namespace {

// Metrics as ORB measures them at FONT 8 under a common window manager.
ScreenMetrics MetricsFor(int width, int height, int fileRows) {
    ScreenMetrics m;
    m.Screen = {0, 0, width, height};
    m.FrameExtra = {2, 24};
    m.MainFrame = {640, 86};
    m.LineHeight = 13;
    m.CharWidth = 7;
    m.ScrollBarWidth = 15;
    m.FileGrid = FileGridSize(8, fileRows + 1);
    m.SpecialGrid = {200, 12 * 20};
    m.EepromGrid = EepromGridSize(8, 4 + 1);
    m.CodeWidth = 18 * 7 + 15 + 8;
    m.CodeRowHeight = 16;
    return m;
}

bool Overlap(const app::Placement& a, const app::Placement& b) {
    return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
           b.Top < a.Top + a.Height;
}

bool Inside(const app::Placement& w, const app::Placement& s) {
    return w.Left >= s.Left && w.Top >= s.Top && w.Left + w.Width <= s.Left + s.Width &&
           w.Top + w.Height <= s.Top + s.Height;
}

bool Shows(const app::Placement& frame, GridSize client, const ScreenMetrics& m) {
    return frame.Width >= client.Width + m.FrameExtra.Width &&
           frame.Height >= client.Height + m.FrameExtra.Height;
}

TEST(ScreenLayout, EveryWindowIsOnScreenAndNoneCoversAnotherOrTheMainWindow) {
    // The example's 16F84 (5 rows of registers) and a part with 12 rows.
    struct Case {
        int Width, Height, FileRows;
    };
    for (auto [width, height, fileRows] :
         {Case{1600, 1200, 5}, Case{1600, 1200, 12}, Case{1024, 768, 5}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " rows " +
                     std::to_string(fileRows));
        const ScreenMetrics m = MetricsFor(width, height, fileRows);
        const ScreenLayout l = LayOutScreen(m);
        const std::vector<app::Placement> debugging = {
            l.Main,          l.Editor, l.Code,  l.SpecialRegisters,
            l.FileRegisters, l.Eeprom, l.Watch, l.Trace};
        for (std::size_t i = 0; i < debugging.size(); ++i) {
            EXPECT_TRUE(Inside(debugging[i], m.Screen)) << i;
            EXPECT_GT(debugging[i].Width, 0) << i;
            EXPECT_GT(debugging[i].Height, 0) << i;
            for (std::size_t j = i + 1; j < debugging.size(); ++j)
                EXPECT_FALSE(Overlap(debugging[i], debugging[j])) << i << " " << j;
        }
        // The error list may share room with the views, never with the editor or the
        // main window's menu, toolbar and status line.
        EXPECT_TRUE(Inside(l.ErrorList, m.Screen));
        EXPECT_FALSE(Overlap(l.ErrorList, l.Editor));
        EXPECT_FALSE(Overlap(l.ErrorList, l.Main));
        EXPECT_FALSE(Overlap(l.ErrorList, l.Code));
        EXPECT_GE(l.ErrorList.Width,
                  ErrorListColumns * m.CharWidth + m.ScrollBarWidth + m.FrameExtra.Width);
        // Each grid shows its whole table and the code window its widest line.
        EXPECT_TRUE(Shows(l.FileRegisters, m.FileGrid, m));
        EXPECT_TRUE(Shows(l.Eeprom, m.EepromGrid, m));
        EXPECT_TRUE(Shows(l.SpecialRegisters, m.SpecialGrid, m));
        EXPECT_GE(l.Code.Width, m.CodeWidth + m.FrameExtra.Width);
        EXPECT_EQ(l.Main.Left, 0);
        EXPECT_EQ(l.Main.Top, 0);
    }
}

TEST(ScreenLayout, TheEditorHasFortyLinesOnALargeScreen) {
    const ScreenMetrics m = MetricsFor(1600, 1200, 5);
    const ScreenLayout l = LayOutScreen(m);
    EXPECT_GE(l.Editor.Height - m.FrameExtra.Height, 40 * m.LineHeight);
    EXPECT_GE(l.Editor.Width, 1000);
    // The error list has a place of its own there, beside the grids.
    EXPECT_FALSE(Overlap(l.ErrorList, l.FileRegisters));
    EXPECT_FALSE(Overlap(l.ErrorList, l.Eeprom));
    EXPECT_FALSE(Overlap(l.ErrorList, l.Watch));
    EXPECT_FALSE(Overlap(l.ErrorList, l.Trace));
}

TEST(ScreenLayout, AHugeRegisterTableLeavesTheEditorHalfTheRoom) {
    ScreenMetrics m = MetricsFor(1024, 768, 5);
    m.FileGrid = FileGridSize(14, 33);
    const ScreenLayout l = LayOutScreen(m);
    EXPECT_GE(l.Editor.Height, (768 - m.MainFrame.Height) / 2);
    EXPECT_FALSE(Overlap(l.FileRegisters, l.Editor));
    EXPECT_TRUE(Inside(l.FileRegisters, m.Screen));
}

TEST(ScreenLayout, TheLayoutFollowsTheScreensOrigin) {
    ScreenMetrics m = MetricsFor(1024, 768, 5);
    m.Screen = {1600, 30, 1024, 738};
    const ScreenLayout l = LayOutScreen(m);
    EXPECT_EQ(l.Main.Left, 1600);
    EXPECT_EQ(l.Main.Top, 30);
    for (const app::Placement& w : {l.Editor, l.Code, l.SpecialRegisters, l.FileRegisters, l.Eeprom,
                                    l.Watch, l.Trace, l.ErrorList})
        EXPECT_TRUE(Inside(w, m.Screen));
}

} // namespace
} // namespace orb::views
