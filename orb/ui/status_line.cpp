#include "orb/ui/status_line.h"

#include <QPalette>

#include "orb/ui/qt_text.h"

namespace orb::ui {

QColor StatusPanelColour(StatusColour colour) {
    switch (colour) {
    case StatusColour::Normal:
        return QColor(192, 192, 192);
    case StatusColour::Error:
        return QColor(255, 0, 0);
    case StatusColour::Running:
        return QColor(0, 255, 0);
    }
    return QColor(192, 192, 192);
}

StatusLine::StatusLine(QWidget* parent) : QLabel(QStringLiteral("Status:"), parent) {
    setObjectName(QStringLiteral("Status"));
    setFixedWidth(PanelWidth);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setIndent(4);
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
    setToolTip(QStringLiteral("Current ORB status"));
    SetPanelColour(StatusColour::Normal);
}

void StatusLine::SetStatus(std::string_view text, StatusColour colour) {
    setText(QStringLiteral("Status: ") + ToQString(text));
    SetPanelColour(colour);
    repaint();
    emit StatusShown(ToQString(text), colour);
}

void StatusLine::SetPanelColour(StatusColour colour) {
    colour_ = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, StatusPanelColour(colour));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

} // namespace orb::ui
