// The main window's status panel: "Status: " and a text on one of the three panel colours.
// SetStatus repaints at once, because long operations run on the window thread and the
// text must be visible while they run.
#pragma once

#include <QColor>
#include <QLabel>
#include <string_view>

#include "orb/core/ui_port.h"

namespace orb::ui {

QColor StatusPanelColour(StatusColour colour);

class StatusLine : public QLabel {
    Q_OBJECT

public:
    static constexpr int PanelWidth = 320;

    explicit StatusLine(QWidget* parent = nullptr);

    void SetStatus(std::string_view text, StatusColour colour);
    StatusColour Colour() const { return colour_; }

signals:
    // Every text shown, in order (a long operation shows several before the window repaints
    // again; tests and screen readers follow them here).
    void StatusShown(const QString& text, orb::StatusColour colour);

private:
    StatusColour colour_ = StatusColour::Normal;

    void SetPanelColour(StatusColour colour);
};

} // namespace orb::ui
