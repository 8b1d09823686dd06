#include "orb/ui/view_font.h"

#include <QFontDatabase>

namespace orb::ui {

QFont ViewFont(int pointSize) {
    static const QString courier = QStringLiteral("Courier New");
    QFont font = QFontDatabase::hasFamily(courier)
                     ? QFont(courier)
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    return font;
}

} // namespace orb::ui
