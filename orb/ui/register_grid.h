// The grid of the three register windows: fixed header cells (a top row and/or a left
// column) in the button colour, white value cells, one-pixel lines, no scroll bars and no
// in-place editing. A double click on a value cell or Enter on the current cell asks for
// an edit through CellActivated.
#pragma once

#include <QTableWidget>
#include <string_view>

namespace orb::ui {

// The text colour of a value the program changed at the last stop, in every view.
inline constexpr Qt::GlobalColor ChangedValueColour = Qt::red;

class RegisterGrid : public QTableWidget {
    Q_OBJECT

public:
    // fixedRows / fixedColumns: how many leading rows / columns are header cells.
    RegisterGrid(int fixedRows, int fixedColumns, QWidget* parent);

    // Size of the whole grid; each cell is given its width and height in pixels.
    void SetShape(int rows, const std::vector<int>& columnWidths, int rowHeight);
    // A value the program changed at the last stop is drawn in red.
    void SetCell(int row, int column, std::string_view text, bool changed = false);
    std::string CellText(int row, int column) const;
    // Clears the value cells, keeping the header cells.
    void ClearValues();
    // Width and height of the cells together.
    QSize ContentSize() const;

signals:
    void CellActivated(int row, int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool IsFixed(int row, int column) const;
    int fixedRows_;
    int fixedColumns_;
};

} // namespace orb::ui

#include "orb/core/debug/register_edits.h"
#include "orb/core/views/register_grids.h"
#include "orb/ui/target_view_window.h"

namespace orb::ui {

// The frame the three register windows share: the grid filling the window, the hint, the
// LayoutBusy flag and the resize clamp, and the dialog the edits run.
class RegisterWindow : public TargetViewWindow {
    Q_OBJECT

public:
    RegisterWindow(const ViewContext& context, std::string_view caption,
                   std::string_view placementKey, bool& reopenFlag, RegisterGrid* grid,
                   QWidget* parent);

    RegisterGrid& Grid() { return *grid_; }
    bool LayoutBusy() const { return layoutBusy_; }

protected:
    // Start of Prepare: LayoutBusy, the font; the grid is laid out by the window after it.
    void BeginLayout();
    // Start of a repaint: false (nothing to do) unless the window shows and its values are
    // stale; then stale is cleared and the grid's values emptied for the rebuild.
    bool BeginRebuild(bool& stale);
    // End of a rebuild: LayoutBusy cleared and the client clamped to the grid.
    void EndRebuild();
    // Reads the register file unless the other register window already shows it.
    void ReadFileRegistersUnless(View otherWindow);
    // The client size the grid needs.
    virtual views::GridSize GridSize() const;
    // How this window clamps its client to the grid.
    virtual views::GridSize Clamp(views::GridSize client, views::GridSize grid) const;
    void resizeEvent(QResizeEvent* event) override;

    RegisterGrid* grid_;

private:
    void ApplyClamp();
    bool layoutBusy_ = false;
};

} // namespace orb::ui
