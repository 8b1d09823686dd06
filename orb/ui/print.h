// The printer behind File > Print: Qt's print dialog (a PDF file serves where no printer
// is installed, named after the source by default), then one printed line per written line
// in a fixed-pitch 12-point font within margins of 15 mm.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <functional>
#include <memory>

#include "orb/core/editor/print_format.h"
#include "orb/core/ui_port.h"

class QWidget;

namespace orb::ui {

inline constexpr std::string_view PrinterFailedText = "The printer could not be started.";

class QtLinePrinter : public editor::LinePrinter {
public:
    // choose shows the print dialog for the printer (false when cancelled); without one
    // Qt's print dialog is shown over parent.
    QtLinePrinter(UiPort& ui, QWidget* parent, std::function<bool(QPrinter&)> choose = {});

    bool Choose(const editor::PrintJob& job) override;
    bool Open() override;
    editor::PageSize Size() const override { return size_; }
    void WriteLine(const std::string& line) override;
    void NewPage() override;
    void Close() override;

private:
    UiPort& ui_;
    QWidget* parent_;
    std::function<bool(QPrinter&)> choose_;
    QPrinter printer_;
    std::unique_ptr<QPainter> painter_;
    int y_ = 0;
    int lineHeight_ = 0;
    int ascent_ = 0;
    editor::PageSize size_;
};

// Courier at 12 points, or the system's fixed-pitch font where Courier is absent.
QFont PrinterFont();

} // namespace orb::ui
