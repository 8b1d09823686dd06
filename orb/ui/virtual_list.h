// The one virtual list of the code window, the trace list and the Goto Label list: a list
// view over a model that holds only a row count and asks the core for the rows it paints,
// and ListWindow, their common frame (caption, font, placement under an ORB.INI key).
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "orb/core/views/list_rows.h"
#include "orb/ui/window_placement.h"

namespace orb::ui {

class VirtualList : public QListView {
    Q_OBJECT

public:
    // rows gives the text and colours of a row as it is to be painted now.
    using RowSource = std::function<views::ListRow(int row)>;

    VirtualList(RowSource rows, QWidget* parent);

    void SetRowCount(int count);
    int RowCount() const;
    // Makes row current and scrolls it into view; -1 or a row outside the list: none.
    void SetCurrentRow(int row);
    int CurrentRow() const;
    // Height of every row in pixels, and the width of a row in characters of the font.
    void SetRowMetrics(int height, int columns);
    // The width that shows rows of `columns` characters beside the vertical scroll bar.
    int WidthForColumns(int columns) const;
    // Repaints the rows in view from the workspace.
    void Refresh();
    // The row's text as painted (what a test or print sees).
    QString RowText(int row) const;

signals:
    void RowClicked(int row);
    void RowDoubleClicked(int row);
    void MousePressed();
    void CurrentRowChanged(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    class Model;
    class Delegate;
    Model* model_;
    Delegate* delegate_;
};

// A view window created once and shown and hidden from then on; its placement is read from
// its ORB.INI key when shown and written there when it closes (no key: no placement).
class ListWindow : public QWidget {
    Q_OBJECT

public:
    ListWindow(const QString& caption, std::string_view placementKey, app::SettingsStore& settings,
               QWidget* parent);

protected:
    void RestorePlacement() { placement_.Restore(*this); }
    void StorePlacement() { placement_.Store(*this); }

private:
    WindowPlacement placement_;
};

} // namespace orb::ui
