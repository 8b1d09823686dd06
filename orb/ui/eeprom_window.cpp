#include "orb/ui/eeprom_window.h"

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"

namespace orb::ui {

namespace {
constexpr int Columns = 17;
} // namespace

TfEEProm::TfEEProm(const ViewContext& context, QWidget* parent)
    : RegisterWindow(context, views::EepromCaption, views::EepromPlacementKey,
                     context.Ws.WindowReopenFlags.Eeprom, new RegisterGrid(1, 1, nullptr), parent) {
    setObjectName(QStringLiteral("fEEProm"));
    grid_->setObjectName(QStringLiteral("EEPromGrid"));
    connect(grid_, &RegisterGrid::CellActivated, this, &TfEEProm::EEPromGridDblClick);
}

void TfEEProm::Prepare() {
    BeginLayout();
    dataRows_ = views::EepromDataRows(ctx_.Ws.Device);
    const int width = views::EepromColumnWidth(ctx_.Ws.Config.Font);
    std::vector<int> widths(Columns, width + 1);
    widths.back() = width;
    grid_->SetShape(dataRows_ + 1, widths, views::EepromRowHeight + 1);
    for (int c = 1; c < Columns; ++c)
        grid_->SetCell(0, c, views::ColumnHeader(c));
    ctx_.Ws.ValuesStale.Eeprom = true;
}

void TfEEProm::Repaint() {
    if (!BeginRebuild(ctx_.Ws.ValuesStale.Eeprom))
        return;
    ctx_.Debug.ReadEepromData();
    for (int r = 0; r < dataRows_; ++r) {
        grid_->SetCell(r + 1, 0, views::EepromRowLabel(r));
        for (int c = 1; c < Columns; ++c)
            grid_->SetCell(r + 1, c, views::EepromCellText(ctx_.Ws, r, c),
                           views::EepromCellChanged(ctx_.Ws, r, c));
    }
    EndRebuild();
}

void TfEEProm::EEPromGridDblClick(int row, int column) {
    if (row < 1 || column < 1)
        return;
    debug::EditEepromByte(ctx_.Ws, ctx_.Ui, ctx_.Debug,
                          views::EepromCellAddress(grid_->CellText(row, 0), column),
                          ctx_.EditDialog);
}

} // namespace orb::ui
