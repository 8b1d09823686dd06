#include "orb/ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace orb::ui {

namespace {

// Paints into a square of `side` logical units, rendered at each of the given pixel sizes
// so that the icon stays sharp on scaled screens.
QIcon Render(int side, std::initializer_list<int> pixelSizes,
             const std::function<void(QPainter&)>& paint) {
    QIcon icon;
    for (int px : pixelSizes) {
        QPixmap pixmap(px, px);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(double(px) / side, double(px) / side);
        paint(p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void Arrowhead(QPainter& p, QPointF tip, QPointF back1, QPointF back2, const QColor& colour) {
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(back1);
    head.lineTo(back2);
    head.closeSubpath();
    p.fillPath(head, colour);
}

void PaintOpen(QPainter& p) {
    const QColor edge(120, 90, 10);
    QPainterPath back;
    back.moveTo(2, 16);
    back.lineTo(2, 5);
    back.lineTo(7, 5);
    back.lineTo(8.5, 6.5);
    back.lineTo(15, 6.5);
    back.lineTo(15, 16);
    back.closeSubpath();
    p.setPen(QPen(edge, 0.8));
    p.setBrush(QColor(230, 190, 60));
    p.drawPath(back);
    QPainterPath flap;
    flap.moveTo(2, 16);
    flap.lineTo(5, 9.5);
    flap.lineTo(18.5, 9.5);
    flap.lineTo(15, 16);
    flap.closeSubpath();
    p.setBrush(QColor(255, 220, 100));
    p.drawPath(flap);
}

void PaintSave(QPainter& p) {
    QPainterPath disk;
    disk.moveTo(2.5, 2.5);
    disk.lineTo(15.5, 2.5);
    disk.lineTo(17.5, 4.5);
    disk.lineTo(17.5, 17.5);
    disk.lineTo(2.5, 17.5);
    disk.closeSubpath();
    p.setPen(QPen(QColor(20, 30, 80), 0.8));
    p.setBrush(QColor(50, 70, 160));
    p.drawPath(disk);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 3, 10, 6));
    p.setBrush(QColor(190, 190, 200));
    p.drawRect(QRectF(6, 12, 8, 5.5));
    p.setBrush(QColor(50, 70, 160));
    p.drawRect(QRectF(7.5, 13, 2, 3.5));
}

void PaintBuild(QPainter& p) {
    // A hammer: wooden handle across, steel head at the top right.
    p.save();
    p.translate(10, 10);
    p.rotate(-45);
    p.setPen(QPen(QColor(90, 55, 20), 0.6));
    p.setBrush(QColor(170, 110, 50));
    p.drawRoundedRect(QRectF(-1.3, -4, 2.6, 13), 1, 1);
    p.setPen(QPen(QColor(40, 40, 40), 0.6));
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(-6, -8, 12, 4.5), 1, 1);
    p.restore();
}

void PaintGo(QPainter& p) {
    QPainterPath tri;
    tri.moveTo(5, 3);
    tri.lineTo(17, 10);
    tri.lineTo(5, 17);
    tri.closeSubpath();
    p.setPen(QPen(QColor(0, 90, 0), 0.8));
    p.setBrush(QColor(30, 180, 40));
    p.drawPath(tri);
}

void PaintHalt(QPainter& p) {
    p.setPen(QPen(QColor(110, 0, 0), 0.8));
    p.setBrush(QColor(220, 30, 30));
    p.drawRoundedRect(QRectF(4, 4, 12, 12), 1.5, 1.5);
}

// Three grey source lines; the run glyphs point at them.
void PaintSourceLines(QPainter& p) {
    p.setPen(QPen(QColor(140, 140, 140), 1.4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(9, 5), QPointF(18, 5));
    p.drawLine(QPointF(9, 10), QPointF(18, 10));
    p.drawLine(QPointF(9, 15), QPointF(18, 15));
}

const QColor StepBlue(20, 60, 200);

void PaintStep(QPainter& p) {
    PaintSourceLines(p);
    // Down one line: from the first line to the second.
    p.setPen(QPen(StepBlue, 1.8, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(4.5, 2.5), QPointF(4.5, 8));
    Arrowhead(p, {4.5, 12}, {1.5, 7.5}, {7.5, 7.5}, StepBlue);
}

void PaintStepOver(QPainter& p) {
    PaintSourceLines(p);
    // An arc that jumps over the middle line.
    QPainterPath arc;
    arc.moveTo(6, 4.5);
    arc.cubicTo(0.5, 5, 0.5, 15, 5, 15.5);
    p.setPen(QPen(StepBlue, 1.8, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    Arrowhead(p, {8.5, 15.5}, {4.5, 12.5}, {4.5, 18.5}, StepBlue);
}

void PaintAnimate(QPainter& p) {
    const QColor fill(30, 180, 40);
    const QColor edge(0, 90, 0);
    p.setPen(QPen(edge, 0.8));
    p.setBrush(fill);
    for (double x : {2.0, 10.0}) {
        QPainterPath tri;
        tri.moveTo(x, 4);
        tri.lineTo(x + 8, 10);
        tri.lineTo(x, 16);
        tri.closeSubpath();
        p.drawPath(tri);
    }
}

void PaintSetPC(QPainter& p) {
    // The yellow execution pointer and the letters PC.
    QPainterPath pointer;
    pointer.moveTo(1.5, 7);
    pointer.lineTo(6, 7);
    pointer.lineTo(6, 4);
    pointer.lineTo(10.5, 10);
    pointer.lineTo(6, 16);
    pointer.lineTo(6, 13);
    pointer.lineTo(1.5, 13);
    pointer.closeSubpath();
    p.setPen(QPen(QColor(120, 100, 0), 0.8));
    p.setBrush(QColor(250, 220, 30));
    p.drawPath(pointer);
    QFont font;
    font.setPixelSize(7);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(10, 5, 10, 10), Qt::AlignCenter, QStringLiteral("PC"));
}

void PaintReset(QPainter& p) {
    const QColor colour(160, 20, 20);
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Most of a circle, open at the top, turning back to where it started.
    p.drawArc(QRectF(4, 4, 12, 12), 120 * 16, 300 * 16);
    Arrowhead(p, {7.5, 1.5}, {7.5, 8.5}, {2.5, 4.0}, colour);
}

void PaintAddWatch(QPainter& p) {
    // An eye with a green plus.
    QPainterPath eye;
    eye.moveTo(1, 8);
    eye.quadTo(8, 0, 15, 8);
    eye.quadTo(8, 16, 1, 8);
    p.setPen(QPen(QColor(40, 40, 40), 0.9));
    p.setBrush(Qt::white);
    p.drawPath(eye);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 170));
    p.drawEllipse(QPointF(8, 8), 2.8, 2.8);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(8, 8), 1.2, 1.2);
    p.setBrush(QColor(20, 150, 30));
    p.drawRect(QRectF(14, 11, 2.4, 8));
    p.drawRect(QRectF(11.2, 13.8, 8, 2.4));
}

} // namespace

QIcon GlyphIcon(Glyph glyph) {
    static constexpr int Side = 20;
    switch (glyph) {
    case Glyph::Open:
        return Render(Side, {20, 40}, PaintOpen);
    case Glyph::Save:
        return Render(Side, {20, 40}, PaintSave);
    case Glyph::Build:
        return Render(Side, {20, 40}, PaintBuild);
    case Glyph::Go:
        return Render(Side, {20, 40}, PaintGo);
    case Glyph::Halt:
        return Render(Side, {20, 40}, PaintHalt);
    case Glyph::Step:
        return Render(Side, {20, 40}, PaintStep);
    case Glyph::StepOver:
        return Render(Side, {20, 40}, PaintStepOver);
    case Glyph::Animate:
        return Render(Side, {20, 40}, PaintAnimate);
    case Glyph::SetPC:
        return Render(Side, {20, 40}, PaintSetPC);
    case Glyph::Reset:
        return Render(Side, {20, 40}, PaintReset);
    case Glyph::AddWatch:
        return Render(Side, {20, 40}, PaintAddWatch);
    }
    return {};
}

QIcon ProgramIcon() {
    return Render(32, {16, 32, 48, 64}, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 110, 60));
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 4, 4);
        // Pins on both long sides.
        p.setBrush(QColor(210, 210, 215));
        for (int i = 0; i < 5; ++i) {
            p.drawRect(QRectF(5, 6.5 + i * 4.2, 4, 2));
            p.drawRect(QRectF(23, 6.5 + i * 4.2, 4, 2));
        }
        p.setBrush(QColor(30, 30, 35));
        p.drawRoundedRect(QRectF(8.5, 4, 15, 24), 1.5, 1.5);
        // The notch at pin 1's end.
        p.setBrush(QColor(20, 110, 60));
        p.drawEllipse(QPointF(16, 4), 2.5, 2.5);
    });
}

} // namespace orb::ui
