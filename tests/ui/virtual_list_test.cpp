// The virtual list's painting: a row's text drawn from glyphs placed by column is what
// drawText draws, pixel for pixel; and whatever way the list scrolls (a row, the wheel's
// three, a page, to the end, sideways, Page Down, fewer rows), what reaches the window
// system is what a fresh paint of the whole list shows.
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "orb/ui/row_text_painter.h"
#include "orb/ui/view_font.h"
#include "orb/ui/virtual_list.h"

namespace {

using orb::ui::RowTextPainter;
using orb::ui::VirtualList;

QString Describe(const QFont& font, const std::string& text, const QRect& rect,
                 QImage::Format format) {
    return QStringLiteral("%1 %2pt%3%4, rect %5,%6 %7x%8, format %9, text \"%10\"")
        .arg(font.family())
        .arg(font.pointSize())
        .arg(font.italic() ? QStringLiteral(" italic") : QString())
        .arg(font.underline() ? QStringLiteral(" underlined") : QString())
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(static_cast<int>(format))
        .arg(QString::fromStdString(text));
}

// The list on the window system's side: the pixels of its rectangle in its window.
QImage OnScreen(const VirtualList& list) {
    const QPoint at = list.mapTo(list.window(), QPoint(0, 0));
    return list.screen()
        ->grabWindow(list.window()->winId(), at.x(), at.y(), list.width(), list.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The list painted now, all of it.
QImage Painted(VirtualList& list) {
    return list.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class VirtualListTest : public QObject {
    Q_OBJECT

private slots:
    void rowTextIsWhatDrawTextDraws() {
        std::vector<QFont> fonts;
        for (const int size : {6, 8, 10, 13, 18})
            for (const bool italic : {false, true}) {
                QFont font = orb::ui::ViewFont(size);
                font.setItalic(italic);
                fonts.push_back(font);
            }
        // drawText itself draws these.
        fonts.push_back(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        QFont underlined = orb::ui::ViewFont(10);
        underlined.setUnderline(true);
        fonts.push_back(underlined);
        const std::vector<std::string> texts{
            " 0000 | 01BE | 11010010 | label447\tmovf    COUNT, W      ; a comment",
            "1FD4 RETLW    94",
            "\tx\t\tab\tabcdefg\tabcdefgh\tabcdefghi\tq",
            "WWWW jjjj ____ |||| {}[]() ffi -> == != <= >= www",
            "trailing tab\t",
            "",
            "    ",
            "Z\xC3\xA4hler\t; \xE6\x97\xA5\xE6\x9C\xAC",
            "a\rb\x7F"
            "c",
            std::string(200, 'M'),
        };
        const QColor inks[][2] = {{Qt::black, Qt::white}, {Qt::white, QColor(128, 0, 0)}};
        for (const QFont& font : fonts) {
            // One painter for a font, as a list has: its glyphs are looked up once.
            RowTextPainter rows;
            for (const std::string& text : texts)
                for (const int taller : {-3, 0, 1, 2, 5})
                    for (const QRect& across : {QRect(2, 0, 700, 0), QRect(-37, 0, 150, 0)})
                        for (const auto& ink : inks)
                            for (const QImage::Format format :
                                 {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
                                const QRect rect(across.x(), 3, across.width(),
                                                 QFontMetrics(font).height() + taller);
                                QImage expected(400, 40, format);
                                expected.fill(ink[1]);
                                QImage drawn = expected;
                                {
                                    QPainter painter(&expected);
                                    painter.setFont(font);
                                    painter.setPen(ink[0]);
                                    painter.drawText(rect, orb::ui::RowTextFlags,
                                                     QString::fromStdString(text));
                                }
                                {
                                    QPainter painter(&drawn);
                                    painter.setFont(font);
                                    painter.setPen(ink[0]);
                                    rows.Draw(painter, rect, text);
                                }
                                QVERIFY2(drawn == expected,
                                         qPrintable(Describe(font, text, rect, format)));
                            }
        }
    }

    void everyScrollReachesTheScreenAsAFreshPaint() {
        int current = -1;
        VirtualList list(
            [&](int row) {
                const auto colour = row == current   ? orb::views::ColourRole::Highlight
                                    : row % 97 == 0  ? orb::views::ColourRole::Breakpoint
                                    : row % 101 == 0 ? orb::views::ColourRole::ExecutionPoint
                                                     : orb::views::ColourRole::Plain;
                return orb::views::ListRow{" " + std::to_string(row) + "\tlabel" +
                                               std::to_string(row * 7) +
                                               "\tmovf\tCOUNT, W\t; row " + std::to_string(row),
                                           colour};
            },
            nullptr);
        QObject::connect(&list, &VirtualList::CurrentRowChanged, [&](int row) { current = row; });
        list.setFont(orb::ui::ViewFont(10));
        list.SetRowMetrics(QFontMetrics(list.font()).height() + 2, 60);
        // Few enough rows that a page moves the scroll bar's handle by pixels.
        list.SetRowCount(600);
        list.resize(360, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar& bar = *list.verticalScrollBar();
        auto key = [&](Qt::Key k) { QTest::keyClick(&list, k); };
        const std::vector<std::pair<const char*, std::function<void()>>> scrolls{
            {"a row down", [&] { bar.setValue(bar.value() + 1); }},
            {"the wheel's three rows", [&] { bar.setValue(bar.value() + 3); }},
            {"a page down", [&] { bar.setValue(bar.value() + bar.pageStep()); }},
            {"half a page up", [&] { bar.setValue(bar.value() - bar.pageStep() / 2); }},
            {"Page Down", [&] { key(Qt::Key_PageDown); }},
            {"Page Down again", [&] { key(Qt::Key_PageDown); }},
            {"a row by the Down key", [&] { key(Qt::Key_Down); }},
            {"sideways", [&] { list.horizontalScrollBar()->setValue(23); }},
            {"to the end", [&] { bar.setValue(bar.maximum()); }},
            {"back sideways", [&] { list.horizontalScrollBar()->setValue(0); }},
            {"to the top", [&] { bar.setValue(0); }},
            {"down to three rows", [&] { list.SetRowCount(3); }},
        };
        for (const auto& [what, scroll] : scrolls) {
            scroll();
            QTRY_VERIFY2_WITH_TIMEOUT(OnScreen(list) == Painted(list), what, 10000);
        }
        // Below the last of the three rows the list is blank.
        const QImage screen = OnScreen(list);
        const int below = list.visualRect(list.model()->index(2, 0)).bottom() + 5;
        QCOMPARE(screen.pixelColor(list.viewport()->width() / 2, below),
                 list.viewport()->palette().color(QPalette::Base));
    }
};

} // namespace

QTEST_MAIN(VirtualListTest)
#include "virtual_list_test.moc"
