#include "orb/ui/virtual_list.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "orb/ui/qt_text.h"
#include "orb/ui/row_text_painter.h"

namespace orb::ui {

namespace {

constexpr int TextMargin = 2;

struct RowColours {
    QColor Text;
    QColor Background;
};

RowColours ColoursOf(views::ColourRole role, const QPalette& palette) {
    switch (role) {
    case views::ColourRole::Plain:
        break;
    case views::ColourRole::Breakpoint:
        return {Qt::white, QColor(128, 0, 0)};
    case views::ColourRole::ExecutionPoint:
        return {palette.color(QPalette::HighlightedText), QColor(0, 128, 0)};
    case views::ColourRole::ExecutionBreakpoint:
        return {palette.color(QPalette::HighlightedText), QColor(0, 0, 255)};
    case views::ColourRole::Highlight:
        return {palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)};
    }
    return {palette.color(QPalette::Text), palette.color(QPalette::Base)};
}

// A scroll bar that, when its value changes, repaints where its handle was and where it is
// now rather than all of itself: a full paint of a screen-high scroll bar costs about as much
// as the screen of rows it scrolls. The arrows change look at the ends of the range, so a
// value that reaches or leaves an end repaints it all.
class ListScrollBar : public QScrollBar {
public:
    ListScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent), shown_(Shown()) {}

protected:
    void sliderChange(SliderChange change) override {
        const Position was = shown_;
        shown_ = Shown();
        if (change != SliderValueChange || AtEnds(was) != AtEnds(shown_)) {
            QScrollBar::sliderChange(change);
            return;
        }
        // The style may draw the handle's outline a pixel or two outside its rectangle.
        constexpr int Outline = 2;
        update(HandleRect(was)
                   .united(HandleRect(shown_))
                   .adjusted(-Outline, -Outline, Outline, Outline));
    }

private:
    struct Position {
        int Value;
        int Slider;
    };

    Position Shown() const { return {value(), sliderPosition()}; }
    std::pair<bool, bool> AtEnds(Position p) const {
        return {p.Value == minimum(), p.Value == maximum()};
    }
    QRect HandleRect(Position p) const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.sliderValue = p.Value;
        option.sliderPosition = p.Slider;
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       this);
    }

    Position shown_;
};

} // namespace

// Only the row count lives here; every row is asked for when it is painted.
class VirtualList::Model : public QAbstractListModel {
public:
    Model(RowSource rows, QObject* parent) : QAbstractListModel(parent), rows_(std::move(rows)) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return ToQString(Row(index.row()).Text);
    }
    views::ListRow Row(int row) const { return rows_(row); }
    void SetCount(int count) {
        beginResetModel();
        count_ = std::max(count, 0);
        endResetModel();
    }

private:
    RowSource rows_;
    int count_ = 0;
};

class VirtualList::Delegate : public QStyledItemDelegate {
public:
    Delegate(const Model& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const views::ListRow row = model_.Row(index.row());
        const RowColours colours = ColoursOf(row.Colour, option.palette);
        painter->fillRect(option.rect, colours.Background);
        painter->setPen(colours.Text);
        painter->setFont(option.font);
        text_.Draw(*painter, option.rect.adjusted(TextMargin, 0, 0, 0), row.Text);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int width = columns_ * QFontMetrics(option.font).horizontalAdvance(QLatin1Char('0'));
        return {width + 2 * TextMargin, height_};
    }
    int RowHeight() const { return height_; }
    void SetMetrics(int height, int columns) {
        height_ = height;
        columns_ = columns;
    }

private:
    const Model& model_;
    // The glyphs of the font the rows were last painted in.
    mutable RowTextPainter text_;
    int height_ = 16;
    int columns_ = 40;
};

VirtualList::VirtualList(RowSource rows, QWidget* parent)
    : QListView(parent), model_(new Model(std::move(rows), this)),
      delegate_(new Delegate(*model_, this)) {
    setVerticalScrollBar(new ListScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new ListScrollBar(Qt::Horizontal, this));
    setModel(model_);
    setItemDelegate(delegate_);
    // All rows have one size, so the view lays out thousands of them without asking each.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::ArrowCursor);
    // The rows paint every pixel they cover and paintEvent the rest: the window system's
    // clearing of the whole viewport before each paint (a fill of the full screen that the
    // rows paint over at once) is not needed.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QListView::clicked, this,
            [this](const QModelIndex& i) { emit RowClicked(i.row()); });
    connect(this, &QListView::doubleClicked, this,
            [this](const QModelIndex& i) { emit RowDoubleClicked(i.row()); });
}

void VirtualList::SetRowCount(int count) {
    const int current = CurrentRow();
    model_->SetCount(count);
    if (current >= 0 && current < count)
        setCurrentIndex(model_->index(current));
}

int VirtualList::RowCount() const {
    return model_->rowCount({});
}

void VirtualList::SetCurrentRow(int row) {
    if (row < 0 || row >= RowCount()) {
        setCurrentIndex({});
        return;
    }
    const QModelIndex index = model_->index(row);
    setCurrentIndex(index);
    scrollTo(index);
    Refresh();
}

int VirtualList::CurrentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void VirtualList::SetRowMetrics(int height, int columns) {
    delegate_->SetMetrics(height, columns);
    // The uniform row size is measured again from the delegate.
    doItemsLayout();
}

int VirtualList::WidthForColumns(int columns) const {
    const int text = columns * QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
    return text + 2 * TextMargin + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

void VirtualList::Refresh() {
    viewport()->update();
}

QString VirtualList::RowText(int row) const {
    return ToQString(model_->Row(row).Text);
}

void VirtualList::paintEvent(QPaintEvent* event) {
    QRegion uncovered = event->region();
    if (RowCount() > 0)
        uncovered -= visualRect(model_->index(0)).united(visualRect(model_->index(RowCount() - 1)));
    if (!uncovered.isEmpty()) {
        QPainter painter(viewport());
        const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
        for (const QRect& rect : uncovered)
            painter.fillRect(rect, background);
    }
    QListView::paintEvent(event);
}

void VirtualList::scrollContentsBy(int dx, int dy) {
    // A scroll by rows moves dy rows, a scroll by pixels dy pixels; sideways it is pixels.
    const int down = verticalScrollMode() == ScrollPerItem ? dy * delegate_->RowHeight() : dy;
    if (std::abs(down) * 2 <= viewport()->height() && std::abs(dx) * 2 <= viewport()->width()) {
        QListView::scrollContentsBy(dx, dy);
        return;
    }
    // Most of the view changes: it is painted anew rather than moved. Moving the few rows
    // that stay would put the window system's copy of the window into a mode where each
    // following paint costs a second copy of the whole view on the server. With the
    // viewport's updates off the list does all it does on a scroll but move the pixels;
    // turning them on again repaints it all.
    viewport()->setUpdatesEnabled(false);
    QListView::scrollContentsBy(dx, dy);
    viewport()->setUpdatesEnabled(true);
}

void VirtualList::mousePressEvent(QMouseEvent* event) {
    emit MousePressed();
    QListView::mousePressEvent(event);
}

void VirtualList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    emit CurrentRowChanged(current.isValid() ? current.row() : -1);
    // The old and the new current row change colours.
    Refresh();
}

ListWindow::ListWindow(const QString& caption, std::string_view placementKey,
                       app::SettingsStore& settings, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      placement_(settings, placementKey, WindowPlacement::Size::Frame, {80, 40}) {
    setWindowTitle(caption);
}

} // namespace orb::ui
