#include "orb/ui/print.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPrintDialog>

#include "orb/ui/qt_text.h"

namespace orb::ui {

QFont PrinterFont() {
    QFont font(QStringLiteral("Courier"));
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    return font;
}

QtLinePrinter::QtLinePrinter(UiPort& ui, QWidget* parent, std::function<bool(QPrinter&)> choose)
    : ui_(ui), parent_(parent), choose_(std::move(choose)) {}

bool QtLinePrinter::Choose() {
    if (choose_)
        return choose_(printer_);
    QPrintDialog dialog(&printer_, parent_);
    return dialog.exec() == QDialog::Accepted;
}

bool QtLinePrinter::Open() {
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer_)) {
        painter_.reset();
        Refuse(ui_, PrinterFailedText);
        return false;
    }
    painter_->setFont(PrinterFont());
    const QFontMetrics metrics(painter_->font(), &printer_);
    lineHeight_ = metrics.lineSpacing();
    ascent_ = metrics.ascent();
    y_ = 0;
    return true;
}

void QtLinePrinter::WriteLine(const std::string& line) {
    const int pageHeight = printer_.pageLayout().paintRectPixels(printer_.resolution()).height();
    if (y_ > 0 && y_ + lineHeight_ > pageHeight) {
        printer_.newPage();
        y_ = 0;
    }
    painter_->drawText(0, y_ + ascent_, ToQString(line));
    y_ += lineHeight_;
}

void QtLinePrinter::Close() {
    if (painter_)
        painter_->end();
    painter_.reset();
}

} // namespace orb::ui
