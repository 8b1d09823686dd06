// TfSpecialReg: the special registers window, one named register of the device a row with
// its value in hexadecimal and, for display codes F0 and F2, in binary; editing a register
// refreshes the whole target state (without the trace).
#pragma once

#include "orb/ui/register_grid.h"

namespace orb::ui {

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
