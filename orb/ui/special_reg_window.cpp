#include "orb/ui/special_reg_window.h"

#include <QFontMetrics>

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

std::vector<int> SpecialColumnWidths(int font) {
    const views::SpecialMetrics m = views::SpecialGridMetrics(font);
    const QFontMetrics metrics(ViewFont(font));
    const auto fit = [&](int width, int characters) {
        return std::max(width,
                        metrics.horizontalAdvance(QString(characters, QLatin1Char('W'))) + 10);
    };
    return {fit(m.NameWidth, 10) + 1, fit(m.HexWidth, 4) + 1, fit(m.BinaryWidth, 8)};
}

TfSpecialReg::TfSpecialReg(const ViewContext& context, QWidget* parent)
    : RegisterWindow(context, views::SpecialRegCaption, views::SpecialRegPlacementKey,
                     context.Ws.WindowReopenFlags.SpecialRegisters, new RegisterGrid(0, 1, nullptr),
                     parent) {
    setObjectName(QStringLiteral("fSpecialReg"));
    grid_->setObjectName(QStringLiteral("SpecialGrid"));
    connect(grid_, &RegisterGrid::CellActivated, this, &TfSpecialReg::SpecialGridDblClick);
}

void TfSpecialReg::Prepare() {
    BeginLayout();
    ReadFileRegistersUnless(View::FileRegisters);
    rows_ = views::SpecialRegisterCount(ctx_.Ws.Device);
    const int font = ctx_.Ws.Config.Font;
    grid_->SetShape(rows_, SpecialColumnWidths(font),
                    views::SpecialGridMetrics(font).RowHeight + 1);
    for (int r = 0; r < rows_; ++r)
        grid_->SetCell(r, 0, ctx_.Ws.Device.Registers[static_cast<std::size_t>(r)].Name);
    ctx_.Ws.ValuesStale.SpecialRegisters = true;
}

void TfSpecialReg::Repaint() {
    if (!BeginRebuild(ctx_.Ws.ValuesStale.SpecialRegisters))
        return;
    for (int r = 0; r < rows_; ++r) {
        const app::SpecialRegister& reg = ctx_.Ws.Device.Registers[static_cast<std::size_t>(r)];
        const bool changed = views::RegisterChanged(ctx_.Ws, reg.Address);
        grid_->SetCell(r, 1, views::SpecialHexText(ctx_.Ws, reg), changed);
        grid_->SetCell(r, 2, views::SpecialBinaryText(ctx_.Ws, reg), changed);
    }
    EndRebuild();
}

views::GridSize TfSpecialReg::Clamp(views::GridSize client, views::GridSize grid) const {
    return views::ClampSpecialToGrid(client, grid, LayoutBusy());
}

void TfSpecialReg::SpecialGridDblClick(int row, int) {
    if (row < 0 || row >= rows_)
        return;
    // A copy: the refresh after the edit may not change the device, but the edit must not
    // depend on that.
    const app::SpecialRegister reg = ctx_.Ws.Device.Registers[static_cast<std::size_t>(row)];
    debug::EditSpecialRegister(ctx_.Ws, ctx_.Ui, ctx_.Debug, reg, ctx_.EditDialog);
}

} // namespace orb::ui
