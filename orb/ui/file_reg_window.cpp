#include "orb/ui/file_reg_window.h"

#include <QAction>

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/views/binary_text.h"
#include "orb/ui/qt_text.h"

namespace orb::ui {

namespace {
constexpr int Columns = 17;
} // namespace

TfFileReg::TfFileReg(const ViewContext& context, QWidget* parent)
    : RegisterWindow(context, views::FileRegCaption, views::FileRegPlacementKey,
                     context.Ws.WindowReopenFlags.FileRegisters, new RegisterGrid(1, 1, nullptr),
                     parent) {
    setObjectName(QStringLiteral("fFileReg"));
    grid_->setObjectName(QStringLiteral("FileGrid"));
    auto* fill = new QAction(ToQString(views::FillAllItem), this);
    fill->setObjectName(QStringLiteral("mFillAll"));
    connect(fill, &QAction::triggered, this, &TfFileReg::mFillAllClick);
    grid_->addAction(fill);
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(grid_, &RegisterGrid::CellActivated, this, &TfFileReg::FileGridDblClick);
}

void TfFileReg::Prepare() {
    BeginLayout();
    ReadFileRegistersUnless(View::SpecialRegisters);
    rows_ = views::FileRegisterRows(ctx_.Ws.Device, ctx_.Ws.CoreFamily);
    const int cell = views::FileCellSize(ctx_.Ws.Config.Font);
    // Each cell carries its one-pixel line; the last column's line is the grid's edge.
    std::vector<int> widths(Columns, cell + 1);
    widths.back() = cell;
    grid_->SetShape(1 + static_cast<int>(rows_.size()), widths, cell + 1);
    for (int c = 1; c < Columns; ++c)
        grid_->SetCell(0, c, views::ColumnHeader(c));
    for (std::size_t r = 0; r < rows_.size(); ++r)
        grid_->SetCell(static_cast<int>(r) + 1, 0, views::HexText(rows_[r].Start, 2));
    ctx_.Ws.ValuesStale.FileRegisters = true;
}

void TfFileReg::Repaint() {
    if (!BeginRebuild(ctx_.Ws.ValuesStale.FileRegisters))
        return;
    for (std::size_t r = 0; r < rows_.size(); ++r)
        for (int c = 1; c < Columns; ++c)
            grid_->SetCell(static_cast<int>(r) + 1, c,
                           views::FileRegisterCellText(ctx_.Ws, rows_[r], c),
                           views::FileRegisterCellChanged(ctx_.Ws, rows_[r], c));
    EndRebuild();
}

void TfFileReg::FileGridDblClick(int row, int column) {
    if (row < 1 || column < 1)
        return;
    debug::EditFileRegister(ctx_.Ws, ctx_.Ui, ctx_.Debug,
                            views::GridCellAddress(grid_->CellText(row, 0), column),
                            ctx_.EditDialog);
}

void TfFileReg::mFillAllClick() {
    debug::FillAllFileRegisters(ctx_.Ws, ctx_.Ui, ctx_.Debug, ctx_.EditDialog);
}

} // namespace orb::ui
