/*
 * Paints the program's icon with QPainter at 16, 32 and 48 pixels and gathers the pictures in one
 * QIcon. Both drawing helpers work in the same 48-unit square, and the painter's scale fits that
 * square to each size. Later shapes cover earlier ones, so the order of the drawing calls matters.
 */
#include "shell/program_icon_qt.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace talven {
namespace {

// The globe inside two arrows, as icons/talven.svg draws it on a 48-unit square: drawn here, so that
// the program needs no SVG renderer at start-up.
void DrawGlobe(QPainter& painter)
{
    // The light spot sits up and left of the disc's centre. Past the radius of 17 the last colour
    // continues, so the far rim stays dark.
    QRadialGradient sea(QPointF(20, 19), 17);
    sea.setColorAt(0, QColor(0x7c, 0xc4, 0xff));
    sea.setColorAt(1, QColor(0x16, 0x51, 0xb8));
    painter.setBrush(sea);
    painter.setPen(QPen(QColor(0x0d, 0x3a, 0x87), 1));
    painter.drawEllipse(QPointF(24, 24), 14, 14);

    QPainterPath west(QPointF(15.5, 17.5));
    west.cubicTo(17.5, 14, 21, 13, 23.5, 14);
    west.cubicTo(24.5, 16, 22.5, 17, 23, 19);
    west.cubicTo(24, 21, 21.5, 23.5, 19, 23);
    west.cubicTo(17.5, 25, 18.5, 28, 16.5, 29);
    west.cubicTo(14.5, 26.5, 13.5, 21, 15.5, 17.5);
    QPainterPath east(QPointF(27, 15));
    east.cubicTo(30, 14.5, 33.5, 16.5, 35, 19.5);
    east.cubicTo(33, 20, 31.5, 19, 30, 20.5);
    east.cubicTo(31.5, 22.5, 33.5, 23, 34.5, 26);
    east.cubicTo(33, 30, 30, 33.5, 27.5, 35);
    east.cubicTo(26.5, 32, 27.5, 29.5, 25.5, 27.5);
    east.cubicTo(24, 25.5, 26.5, 23, 25.5, 20.5);
    east.cubicTo(25, 18.5, 25.5, 16, 27, 15);
    painter.setBrush(QColor(0x3f, 0xae, 0x3a));
    painter.setPen(QPen(QColor(0x24, 0x76, 0x2a), 0.6));
    painter.drawPath(west);
    painter.drawPath(east);

    // Drawn after the land so that the translucent lines cross it; their ends, 10 and 38, are the
    // disc's edges at 24 - 14 and 24 + 14.
    QColor meridian(Qt::white);
    meridian.setAlphaF(0.45f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(meridian, 0.7));
    painter.drawEllipse(QPointF(24, 24), 6, 14);
    painter.drawLine(QPointF(10, 24), QPointF(38, 24));
}

void DrawArrows(QPainter& painter)
{
    const QColor orange(0xf0, 0x8a, 0x12);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(orange, 3, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(4, 4, 40, 40);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so a
    // negative span runs clockwise: this one goes from 160 to 20 degrees.
    painter.drawArc(ring, 160 * 16, -140 * 16); // over the top, left to right
    painter.drawArc(ring, -20 * 16, -140 * 16); // under the bottom, right to left

    painter.setBrush(orange);
    painter.setPen(QPen(QColor(0xc8, 0x6a, 0x00), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    const QPointF right[] = {{44.4, 21.5}, {46.4, 15.8}, {38.9, 18.6}};
    // The right head turned half round the centre, each coordinate taken from 48: 44.4, 21.5
    // becomes 3.6, 26.5. Move both together.
    const QPointF left[] = {{3.6, 26.5}, {1.6, 32.2}, {9.1, 29.4}};
    painter.drawPolygon(right, 3);
    painter.drawPolygon(left, 3);
}

} // namespace

// QPixmap needs the GUI application object to exist before this is called.
QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 48.0, size / 48.0);
        DrawGlobe(painter);
        DrawArrows(painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace talven
