#include "orb/ui/row_text_painter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <string>

#include "orb/ui/qt_text.h"

namespace orb::ui {

namespace {

std::int64_t Fixed(qreal pixels) {
    return std::llround(pixels * 64);
}

// Every pair of printable characters, then tabs reached from each column of a tab stop: Qt
// laying this out cell by cell shows that it lays out any such row so.
std::string Probe(char first, int count) {
    std::string probe;
    for (int a = 0; a < count; ++a)
        for (int b = 0; b < count; ++b) {
            probe += static_cast<char>(first + a);
            probe += static_cast<char>(first + b);
        }
    for (int column = 0; column <= 9; ++column)
        probe += std::string(static_cast<std::size_t>(column), 'x') + "\tx\t\tx";
    return probe;
}

} // namespace

void RowTextPainter::Draw(QPainter& painter, const QRect& rect, std::string_view text) {
    const Glyphs& glyphs = GlyphsFor(painter);
    std::int64_t from = std::numeric_limits<std::int64_t>::min() / 2;
    std::int64_t to = std::numeric_limits<std::int64_t>::max() / 2;
    if (painter.combinedTransform().type() == QTransform::TxNone && painter.device()) {
        // A glyph cannot reach more than a few cells away from its own: those further
        // outside the device are not drawn.
        const std::int64_t margin = 4 * glyphs.Advance;
        from = 64 * static_cast<std::int64_t>(-rect.left()) - margin;
        to = 64 * static_cast<std::int64_t>(painter.device()->width() - rect.left()) + margin;
    }
    // Scaled or turned, glyphs are laid out in other units than the cells measured here.
    const bool byColumn =
        glyphs.ByColumn && painter.deviceTransform().type() <= QTransform::TxTranslate;
    const std::optional<std::int64_t> width =
        byColumn ? Place(glyphs, text, from, to, false) : std::nullopt;
    if (!width) {
        painter.drawText(rect, RowTextFlags, ToQString(text));
        return;
    }
    if (indexes_.empty())
        return;
    // Where drawText puts the baseline: the line's height centred in the rectangle, its
    // top rounded to 1/64 pixel.
    const std::int64_t baseline =
        qRound(64.0 * rect.top() + 32.0 * rect.height() - static_cast<double>(glyphs.Height) / 2) +
        glyphs.Ascent;
    QGlyphRun run;
    run.setRawFont(glyphs.Raw);
    run.setRawData(indexes_.data(), positions_.data(), static_cast<int>(indexes_.size()));
    // drawText clips to the rectangle a line that does not fit in it.
    const bool clip = *width > 64 * static_cast<std::int64_t>(rect.width()) ||
                      glyphs.Height > 64 * static_cast<std::int64_t>(rect.height());
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    painter.drawGlyphRun(QPointF(rect.left(), static_cast<qreal>(baseline) / 64), run);
    if (clip)
        painter.restore();
}

const RowTextPainter::Glyphs& RowTextPainter::GlyphsFor(const QPainter& painter) {
    QPaintDevice* device = painter.device();
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    if (!glyphs_ || glyphs_->Font != painter.font() || glyphs_->DpiX != dpiX ||
        glyphs_->DpiY != dpiY)
        glyphs_ = Measure(painter.font(), device);
    return *glyphs_;
}

RowTextPainter::Glyphs RowTextPainter::Measure(const QFont& font, QPaintDevice* device) {
    Glyphs glyphs;
    glyphs.Font = font;
    glyphs.DpiX = device ? device->logicalDpiX() : 0;
    glyphs.DpiY = device ? device->logicalDpiY() : 0;
    if (font.underline() || font.overline() || font.strikeOut())
        return glyphs;
    // drawText's tab stops: every eight widths of an 'x', rounded to a whole pixel.
    glyphs.Tab = 64 * qRound(8 * QFontMetricsF(font, device).horizontalAdvance(QLatin1Char('x')));
    if (glyphs.Tab <= 0)
        return glyphs;

    const std::string probe = Probe(FirstPrintable, Printable);
    QTextLayout layout(QString::fromLatin1(probe.data(), static_cast<qsizetype>(probe.size())),
                       font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(static_cast<qreal>(glyphs.Tab) / 64);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (!line.isValid() || runs.size() != 1)
        return glyphs;
    const QList<quint32> indexes = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    // The pairs come first, a glyph for each character.
    if (indexes.size() < 2 * Printable * Printable || positions.size() != indexes.size())
        return glyphs;
    glyphs.Raw = runs.front().rawFont();
    glyphs.Advance = Fixed(positions[1].x()) - Fixed(positions[0].x());
    if (glyphs.Advance <= 0)
        return glyphs;
    for (int i = 0; i < Printable; ++i) {
        // The second character of the first pairs runs through them all.
        glyphs.Index[static_cast<std::size_t>(i)] = indexes[2 * i + 1];
        glyphs.Ink[static_cast<std::size_t>(i)] =
            !glyphs.Raw.boundingRect(indexes[2 * i + 1]).isEmpty();
    }
    glyphs.Ascent = Fixed(line.ascent());
    glyphs.Height = glyphs.Ascent + Fixed(line.descent());

    // Qt's layout of the probe is the column placement, glyph for glyph.
    RowTextPainter placed;
    const std::optional<std::int64_t> width =
        placed.Place(glyphs, probe, std::numeric_limits<std::int64_t>::min() / 2,
                     std::numeric_limits<std::int64_t>::max() / 2, true);
    if (!width || placed.indexes_.size() != static_cast<std::size_t>(indexes.size()))
        return glyphs;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (placed.indexes_[at] != indexes[i] ||
            Fixed(placed.positions_[at].x()) != Fixed(positions[i].x() - positions[0].x()) ||
            Fixed(positions[i].y()) != Fixed(positions[0].y()))
            return glyphs;
    }
    glyphs.ByColumn = true;
    return glyphs;
}

std::optional<std::int64_t> RowTextPainter::Place(const Glyphs& glyphs, std::string_view text,
                                                  std::int64_t from, std::int64_t to, bool blanks) {
    indexes_.clear();
    positions_.clear();
    std::int64_t x = 0;
    for (const char ch : text) {
        if (ch == '\t') {
            x = (x / glyphs.Tab + 1) * glyphs.Tab;
            continue;
        }
        const auto cell = static_cast<std::size_t>(static_cast<unsigned char>(ch)) -
                          static_cast<std::size_t>(FirstPrintable);
        if (cell >= static_cast<std::size_t>(Printable))
            return std::nullopt;
        if ((blanks || glyphs.Ink[cell]) && x >= from && x < to) {
            indexes_.push_back(glyphs.Index[cell]);
            positions_.emplace_back(static_cast<qreal>(x) / 64, 0.0);
        }
        x += glyphs.Advance;
    }
    return x;
}

} // namespace orb::ui
