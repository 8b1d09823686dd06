#include "orb/ui/source_view_accessibility.h"

#include <Qsci/qsciscintillabase.h>

#include <QAccessibleWidget>
#include <QApplication>
#include <QWidget>

namespace orb::ui {

namespace {

constexpr const char* ViewClass = "QsciScintillaBase";

// Qt's plain interface for a view, told apart from QScintilla's.
class PlainViewAccessible : public QAccessibleWidget {
public:
    explicit PlainViewAccessible(QWidget* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}
};

QAccessibleInterface* PlainViewFactory(const QString& className, QObject* object) {
    if (QAccessible::isActive() || className != QLatin1String(ViewClass) || !object ||
        !object->isWidgetType())
        return nullptr;
    return new PlainViewAccessible(static_cast<QWidget*>(object));
}

} // namespace

SourceViewAccessibility::SourceViewAccessibility() {
    // Qt asks the factories installed last first; one installation serves every view.
    static const bool installed = [] {
        QAccessible::installFactory(PlainViewFactory);
        return true;
    }();
    (void)installed;
    QAccessible::installActivationObserver(this);
}

SourceViewAccessibility::~SourceViewAccessibility() {
    QAccessible::removeActivationObserver(this);
}

void SourceViewAccessibility::accessibilityActiveChanged(bool active) {
    if (!active)
        return;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!widget->inherits(ViewClass))
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        if (dynamic_cast<PlainViewAccessible*>(iface))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

} // namespace orb::ui
