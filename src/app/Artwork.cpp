/*
 * Draws the program's pictures with QPainter into square ARGB images that start fully transparent,
 * so only the drawn shapes have colour. programIcon paints a gradient tile, a zigzag wave and a
 * pair of beamed notes at any requested size. handPointer and dragPointer paint fixed 32 by 32
 * outlines in white with a thin black pen. All three share transparentImage for their blank canvas
 * and turn on antialiasing before drawing.
 */
#include "app/Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace Artwork {

namespace {

QImage transparentImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage programIcon(int size) {
    QImage image = transparentImage(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All icon coordinates are on a 64 by 64 grid, and the scale maps them to the size asked for.
    // For example, size 16 gives a factor of 0.25, so the tile's span from 2 to 62 lands at 0.5 to
    // 15.5.
    p.scale(size / 64.0, size / 64.0);

    // A rounded tile with a note on a waveform: sound in, sound out.
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(0x2f, 0x6f, 0xb3));
    tile.setColorAt(1, QColor(0x1c, 0x3f, 0x73));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    QPainterPath wave;
    wave.moveTo(8, 44);
    for (int x = 8; x <= 56; x += 4) {
        // The wave zigzags about y 44. At x 8, x/4 is 2 (even), so y is 39; at x 12 it is 3 (odd),
        // so y is 49. The loop visits 13 points from x 8 to 56.
        const double y = 44 + ((x / 4) % 2 == 0 ? -5 : 5);
        wave.lineTo(x, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x9f, 0xd8, 0xff), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Two note heads, each with a stem rising from its right edge (x 27 to 30 and 45 to 48),
    // joined by a slanted beam from (27,10) to (48,6).
    p.drawEllipse(QRectF(18, 26, 12, 9));
    p.drawEllipse(QRectF(36, 22, 12, 9));
    p.drawRect(QRectF(27, 10, 3, 21));
    p.drawRect(QRectF(45, 6, 3, 21));
    p.drawPolygon(QPolygonF({QPointF(27, 10), QPointF(48, 6), QPointF(48, 11), QPointF(27, 15)}));
    return image;
}

QImage handPointer() {
    QImage image = transparentImage(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    // The outline starts at the raised finger, x 8 to 12 with its top near y 0 where HandHotSpot
    // points. It runs over the knuckles at x 12 to 24 down to the wrist, round the thumb, and
    // closes back at the finger.
    hand.moveTo(8, 2);
    hand.cubicTo(8, 0, 12, 0, 12, 2);
    hand.lineTo(12, 12);
    hand.cubicTo(12, 10, 16, 10, 16, 12);
    hand.cubicTo(16, 10, 20, 10, 20, 13);
    hand.cubicTo(20, 11, 24, 11, 24, 14);
    hand.lineTo(24, 22);
    hand.cubicTo(24, 26, 22, 29, 20, 30);
    hand.lineTo(11, 30);
    hand.cubicTo(9, 28, 4, 22, 3, 18);
    hand.cubicTo(2, 15, 5, 14, 7, 16);
    hand.lineTo(8, 18);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.4));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    return image;
}

QImage dragPointer() {
    QImage image = transparentImage(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Ten points: the upper head with its tip at (16,1), a shaft from x 13 to 19, and the lower
    // head with its tip at (16,31).
    const QPolygonF arrow({QPointF(16, 1), QPointF(24, 10), QPointF(19, 10), QPointF(19, 22),
                           QPointF(24, 22), QPointF(16, 31), QPointF(8, 22), QPointF(13, 22),
                           QPointF(13, 10), QPointF(8, 10)});
    p.setPen(QPen(Qt::black, 1.4));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    return image;
}

} // namespace Artwork
