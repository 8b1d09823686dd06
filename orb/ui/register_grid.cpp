#include "orb/ui/register_grid.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "orb/ui/qt_text.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

RegisterGrid::RegisterGrid(int fixedRows, int fixedColumns, QWidget* parent)
    : QTableWidget(parent), fixedRows_(fixedRows), fixedColumns_(fixedColumns) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    setPalette(white);
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (!IsFixed(row, column))
            emit CellActivated(row, column);
    });
}

bool RegisterGrid::IsFixed(int row, int column) const {
    return row < fixedRows_ || column < fixedColumns_;
}

void RegisterGrid::SetShape(int rows, const std::vector<int>& columnWidths, int rowHeight) {
    setRowCount(rows);
    setColumnCount(static_cast<int>(columnWidths.size()));
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, columnWidths[static_cast<std::size_t>(c)]);
    for (int r = 0; r < rows; ++r)
        setRowHeight(r, rowHeight);
    const QColor fixedColour = palette().color(QPalette::Button);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* cell = item(r, c);
            if (!cell) {
                cell = new QTableWidgetItem;
                setItem(r, c, cell);
            }
            cell->setTextAlignment(Qt::AlignCenter);
            if (IsFixed(r, c)) {
                cell->setFlags(Qt::ItemIsEnabled);
                cell->setBackground(fixedColour);
            } else {
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
        }
    // The first value cell is current, as in a fresh grid.
    if (rows > fixedRows_ && columnCount() > fixedColumns_ &&
        (currentRow() < fixedRows_ || currentColumn() < fixedColumns_))
        setCurrentCell(fixedRows_, fixedColumns_);
}

void RegisterGrid::SetCell(int row, int column, std::string_view text, bool changed) {
    if (QTableWidgetItem* cell = item(row, column)) {
        cell->setText(ToQString(text));
        cell->setForeground(changed ? QBrush(ChangedValueColour) : QBrush(Qt::black));
    }
}

std::string RegisterGrid::CellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text().toStdString() : std::string();
}

void RegisterGrid::ClearValues() {
    for (int r = fixedRows_; r < rowCount(); ++r)
        for (int c = fixedColumns_; c < columnCount(); ++c)
            SetCell(r, c, {});
}

QSize RegisterGrid::ContentSize() const {
    int width = 0;
    int height = 0;
    for (int c = 0; c < columnCount(); ++c)
        width += columnWidth(c);
    for (int r = 0; r < rowCount(); ++r)
        height += rowHeight(r);
    return {width, height};
}

void RegisterGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !IsFixed(currentRow(), currentColumn())) {
        emit CellActivated(currentRow(), currentColumn());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

} // namespace orb::ui

#include <QResizeEvent>
#include <QVBoxLayout>

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"

namespace orb::ui {

RegisterWindow::RegisterWindow(const ViewContext& context, std::string_view caption,
                               std::string_view placementKey, bool& reopenFlag, RegisterGrid* grid,
                               QWidget* parent)
    : TargetViewWindow(context, caption, placementKey, reopenFlag, parent), grid_(grid) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_->setParent(this);
    layout->addWidget(grid_);
    grid_->setToolTip(ToQString(views::RegisterGridHint));
}

void RegisterWindow::BeginLayout() {
    layoutBusy_ = true;
    grid_->setFont(ViewFont(ctx_.Ws.Config.Font));
}

bool RegisterWindow::BeginRebuild(bool& stale) {
    if (!stale || !isVisible())
        return false;
    stale = false;
    grid_->ClearValues();
    return true;
}

void RegisterWindow::EndRebuild() {
    layoutBusy_ = false;
    ApplyClamp();
}

void RegisterWindow::ReadFileRegistersUnless(View otherWindow) {
    if (!ctx_.Ui.IsShowing(otherWindow))
        ctx_.Debug.ReadFileRegisters();
}

views::GridSize RegisterWindow::GridSize() const {
    const QSize content = grid_->ContentSize();
    return {content.width() + 1, content.height() + 1};
}

views::GridSize RegisterWindow::Clamp(views::GridSize client, views::GridSize grid) const {
    return views::ClampToGrid(client, grid, layoutBusy_);
}

void RegisterWindow::ApplyClamp() {
    const views::GridSize size = Clamp({width(), height()}, GridSize());
    if (size.Width != width() || size.Height != height())
        resize(size.Width, size.Height);
}

void RegisterWindow::resizeEvent(QResizeEvent* event) {
    TargetViewWindow::resizeEvent(event);
    ApplyClamp();
}

} // namespace orb::ui
