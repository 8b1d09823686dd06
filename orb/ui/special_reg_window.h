// TfSpecialReg: the special registers window, one named register of the device a row with
// its value in hexadecimal and, for display codes F0 and F2, in binary; editing a register
// refreshes the whole target state (without the trace).
#pragma once

#include <vector>

#include "orb/ui/register_grid.h"

namespace orb::ui {

// The widths of the window's three columns at a font size: the grid's own metrics, widened
// so that no column clips its widest text (ten-character names, four hexadecimal digits,
// eight binary digits) in the views' font.
std::vector<int> SpecialColumnWidths(int font);

class TfSpecialReg : public RegisterWindow {
    Q_OBJECT

public:
    TfSpecialReg(const ViewContext& context, QWidget* parent);

    void Repaint() override;
    void SpecialGridDblClick(int row, int column);

protected:
    void Prepare() override;
    views::GridSize Clamp(views::GridSize client, views::GridSize grid) const override;

private:
    int rows_ = 0;
};

} // namespace orb::ui
