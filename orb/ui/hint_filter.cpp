#include "orb/ui/hint_filter.h"

#include <QCoreApplication>
#include <QEvent>

namespace orb::ui {

HintFilter::HintFilter(const bool& hints, QObject* parent) : QObject(parent), hints_(hints) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool HintFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && !hints_)
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace orb::ui
