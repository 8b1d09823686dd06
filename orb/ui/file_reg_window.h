// TfFileReg: the general purpose registers window, 16 registers a row by address from the
// device's ranges, with the edit of one register and the pop-up Fill All.
#pragma once

#include <vector>

#include "orb/core/views/register_grids.h"
#include "orb/ui/register_grid.h"

namespace orb::ui {

class TfFileReg : public RegisterWindow {
    Q_OBJECT

public:
    TfFileReg(const ViewContext& context, QWidget* parent);

    void Repaint() override;
    // Double click or Enter on a cell (row and column of the grid, from 1).
    void FileGridDblClick(int row, int column);
    void mFillAllClick();

protected:
    void Prepare() override;

private:
    std::vector<views::FileRow> rows_;
};

} // namespace orb::ui
