#include "orb/core/views/screen_layout.h"

#include <algorithm>
#include <array>
#include <vector>

namespace orb::views {

namespace {

// The rows under the editor: the register grids first, at their own sizes, then the lists
// sharing what width is left.
struct BandRow {
    int Free = 0;
    int Height = 0;
    std::vector<app::Placement*> Fixed;
    std::vector<app::Placement*> Lists;
};

} // namespace

ScreenLayout LayOutScreen(const ScreenMetrics& m) {
    const app::Placement& s = m.Screen;
    const auto frame = [&](GridSize client) {
        return GridSize{client.Width + m.FrameExtra.Width, client.Height + m.FrameExtra.Height};
    };
    ScreenLayout layout;
    layout.Main = {s.Left, s.Top, m.MainFrame.Width, m.MainFrame.Height};
    const int top = s.Top + m.MainFrame.Height;
    const int height = s.Height - m.MainFrame.Height;
    const int bottom = top + height;

    // The column at the right: the code window over the special registers.
    const GridSize code = frame({m.CodeWidth, m.CodeRowHeight});
    const GridSize special = frame(m.SpecialGrid);
    const int columnWidth = std::max(code.Width, special.Width);
    const int columnLeft = s.Left + s.Width - columnWidth;
    // The special registers shown whole where the code window keeps a few rows.
    const int codeRows = 8;
    const int specialHeight =
        std::min(special.Height, height - frame({0, codeRows * m.CodeRowHeight}).Height);
    layout.Code = {columnLeft, top, columnWidth, height - specialHeight};
    layout.SpecialRegisters = {columnLeft, bottom - specialHeight, columnWidth, specialHeight};

    // The rows under the editor take at most half the height below the main window.
    const int width = s.Width - columnWidth;
    const int listHeight = frame({0, ListLines * m.LineHeight}).Height;
    const int errorWidth = frame({ErrorListColumns * m.CharWidth + m.ScrollBarWidth, 0}).Width;
    std::array<BandRow, 2> rows{BandRow{width, 0, {}, {}}, BandRow{width, 0, {}, {}}};

    const GridSize fileRegs = frame(m.FileGrid);
    const GridSize eeprom = frame(m.EepromGrid);
    layout.FileRegisters = {0, 0, fileRegs.Width, fileRegs.Height};
    layout.Eeprom = {0, 0, eeprom.Width, eeprom.Height};
    for (app::Placement* grid : {&layout.FileRegisters, &layout.Eeprom}) {
        BandRow& row = rows[0].Free >= grid->Width || rows[0].Fixed.empty() ? rows[0] : rows[1];
        row.Fixed.push_back(grid);
        row.Free -= grid->Width;
        row.Height = std::max(row.Height, grid->Height);
    }
    // Each list goes where its share of the row is widest; the error list needs room for a
    // message line, else it lies along the bottom over the others (it shows after a failed
    // build, not beside the views of a debugging session).
    const auto share = [](const BandRow& row, std::size_t more) {
        return row.Free / static_cast<int>(row.Lists.size() + more);
    };
    for (app::Placement* list : {&layout.Watch, &layout.Trace, &layout.ErrorList}) {
        BandRow& row = share(rows[0], 1) > share(rows[1], 1) ? rows[0] : rows[1];
        if (list == &layout.ErrorList && share(row, 1) < errorWidth)
            break;
        row.Lists.push_back(list);
        row.Height = std::max(row.Height, listHeight);
    }
    const bool errorPlaced = std::any_of(rows.begin(), rows.end(), [&](const BandRow& row) {
        return std::find(row.Lists.begin(), row.Lists.end(), &layout.ErrorList) != row.Lists.end();
    });

    // The grids give up height first, so that the editor keeps half the room.
    rows[1].Height = std::min(rows[1].Height, height / 2);
    rows[0].Height = std::min(rows[0].Height, height / 2 - rows[1].Height);
    int rowTop = bottom;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        rowTop -= row->Height;
        int left = s.Left;
        for (app::Placement* grid : row->Fixed) {
            *grid = {left, rowTop, grid->Width, std::min(grid->Height, row->Height)};
            left += grid->Width;
        }
        const int count = static_cast<int>(row->Lists.size());
        for (int i = 0; i < count; ++i) {
            // The last list takes what the division leaves over.
            const int each = row->Free / count;
            const int w = i + 1 == count ? s.Left + width - left : each;
            *row->Lists[static_cast<std::size_t>(i)] = {left, rowTop, std::max(w, 0), row->Height};
            left += w;
        }
    }
    if (!errorPlaced)
        layout.ErrorList = {s.Left, bottom - listHeight, std::max(width, errorWidth), listHeight};
    layout.Editor = {s.Left, top, width, rowTop - top};
    return layout;
}

} // namespace orb::views
