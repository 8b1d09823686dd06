// TfEEProm: the data EEPROM window, 16 bytes a row; every rebuild reads the EEPROM from
// the emulator first.
#pragma once

#include "orb/ui/register_grid.h"

namespace orb::ui {

class TfEEProm : public RegisterWindow {
    Q_OBJECT

public:
    TfEEProm(const ViewContext& context, QWidget* parent);

    void Repaint() override;
    void EEPromGridDblClick(int row, int column);

protected:
    void Prepare() override;

private:
    int dataRows_ = 0;
};

} // namespace orb::ui
