#include "orb/ui/print.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPrintDialog>
#include <algorithm>

#include "orb/ui/qt_text.h"

namespace orb::ui {

namespace {
constexpr qreal PrintMarginMm = 15.0;
} // namespace

QFont PrinterFont() {
    QFont font(QStringLiteral("Courier"));
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    return font;
}

QtLinePrinter::QtLinePrinter(UiPort& ui, QWidget* parent, std::function<bool(QPrinter&)> choose)
    : ui_(ui), parent_(parent), choose_(std::move(choose)) {}

bool QtLinePrinter::Choose(const editor::PrintJob& job) {
    printer_.setDocName(ToQString(job.Title));
    printer_.setPageMargins(QMarginsF(PrintMarginMm, PrintMarginMm, PrintMarginMm, PrintMarginMm),
                            QPageLayout::Millimeter);
    // The dialog offers this file for printing to a file; choosing a printer sets it aside.
    if (!job.DefaultFile.empty())
        printer_.setOutputFileName(QString::fromLocal8Bit(job.DefaultFile.c_str()));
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
    // The painter's origin is the top left corner inside the margins.
    const QRect page = printer_.pageLayout().paintRectPixels(printer_.resolution());
    size_.Columns = page.width() / std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    size_.Lines = page.height() / std::max(1, lineHeight_);
    return true;
}

void QtLinePrinter::WriteLine(const std::string& line) {
    painter_->drawText(0, y_ + ascent_, ToQString(line));
    y_ += lineHeight_;
}

void QtLinePrinter::NewPage() {
    printer_.newPage();
    y_ = 0;
}

void QtLinePrinter::Close() {
    if (painter_)
        painter_->end();
    painter_.reset();
}

} // namespace orb::ui
