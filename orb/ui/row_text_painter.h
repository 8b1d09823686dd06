// The text of a virtual list's row, drawn as QPainter::drawText draws one line left-aligned,
// centred in height with tabs expanded (RowTextFlags), pixel for pixel, without laying the
// text out each time: for a fixed-pitch font whose printable ASCII characters Qt lays out
// one cell each (no kerning, ligatures or fallback fonts), the glyph of each character and
// the cell width are taken once from Qt's own layout and the glyphs are placed by column.
// Other fonts and rows with other characters are drawn by drawText itself.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class QPainter;
class QRect;

namespace orb::ui {

inline constexpr int RowTextFlags =
    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextSingleLine;

class RowTextPainter {
public:
    // Draws the UTF-8 text in rect with the painter's font and pen.
    void Draw(QPainter& painter, const QRect& rect, std::string_view text);

private:
    static constexpr char FirstPrintable = ' ';
    static constexpr int Printable = 0x7F - FirstPrintable;

    // Lengths are in 1/64 pixel, the unit Qt lays text out in.
    struct Glyphs {
        QFont Font;
        int DpiX = 0;
        int DpiY = 0;
        bool ByColumn = false; // false: drawText draws every row in this font
        QRawFont Raw;
        std::array<std::uint32_t, Printable> Index{};
        std::array<bool, Printable> Ink{}; // false: a blank glyph, nothing to draw
        std::int64_t Advance = 0;
        std::int64_t Tab = 0;
        std::int64_t Ascent = 0;
        std::int64_t Height = 0;
    };

    const Glyphs& GlyphsFor(const QPainter& painter);
    static Glyphs Measure(const QFont& font, QPaintDevice* device);
    // Places the text's glyphs from x = 0 into indexes_ and positions_, leaving out blank
    // ones and those whose cell lies outside [from, to); the width of the whole text, or
    // nothing when a character is not printable ASCII.
    std::optional<std::int64_t> Place(const Glyphs& glyphs, std::string_view text,
                                      std::int64_t from, std::int64_t to, bool blanks);

    std::optional<Glyphs> glyphs_;
    std::vector<std::uint32_t> indexes_;
    std::vector<QPointF> positions_;
};

} // namespace orb::ui
