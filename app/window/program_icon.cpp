/*
 * Paints the program's icon in code with QPainter, so no image file is read. LoadProgramIcon
 * collects one pixmap per entry of SIZES; DrawIcon makes each by scaling its painter so that the
 * drawing functions can use the same 64-unit coordinates at every size. They must run from back to
 * front, tile, signal arcs, dish, because each paints over the one before. Each sets the pen and
 * brush it needs and leaves them changed for the next.
 */
#include "app/window/program_icon.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The picture is drawn on a 64 × 64 grid and scaled to each size.
constexpr double GRID = 64.0;
constexpr int SIZES[] = {16, 24, 32, 48, 64};

void DrawTile(QPainter& painter)
{
    QLinearGradient blue(0, 0, 0, GRID);
    blue.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
    blue.setColorAt(1, QColor(0x1a, 0x3a, 0x78));
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
}

void DrawSignal(QPainter& painter)
{
    painter.setPen(QPen(QColor(0xff, 0xd2, 0x3f), 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    for (const double radius : {8.0, 15.0}) {
        const QRectF circle(44 - radius, 18 - radius, 2 * radius, 2 * radius);
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock: this arc
        // starts 10 degrees below the horizontal and ends straight up, at 90.
        painter.drawArc(circle, -10 * 16, 100 * 16);
    }
}

void DrawDish(QPainter& painter)
{
    // Stand and foot.
    painter.setPen(QPen(QColor(0xd8, 0xde, 0xe8), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(25, 40), QPointF(21, 54));
    painter.drawLine(QPointF(13, 55), QPointF(31, 55));

    // The bowl: a half ellipse opening towards the upper right.
    painter.save();
    painter.translate(24, 38);
    painter.rotate(45);
    QPainterPath bowl;
    bowl.moveTo(-19, 0);
    // Unlike drawArc, arcTo takes whole degrees. From the left end the sweep passes through the
    // bottom to (19, 0), and closeSubpath draws the rim.
    bowl.arcTo(QRectF(-19, -10, 38, 20), 180, 180);
    bowl.closeSubpath();
    painter.setPen(QPen(QColor(0x9a, 0xa8, 0xbc), 1.5));
    painter.setBrush(QColor(0xf4, 0xf6, 0xfa));
    painter.drawPath(bowl);
    painter.restore();

    // Feed arm and feed horn.
    painter.setPen(QPen(QColor(0xd8, 0xde, 0xe8), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(24, 38), QPointF(38, 24));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0x8a, 0x1e));
    painter.drawEllipse(QPointF(39, 23), 4, 4);
}

QPixmap DrawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / GRID, size / GRID);
    DrawTile(painter);
    DrawSignal(painter);
    DrawDish(painter);
    return pixmap;
}

}  // namespace

QIcon LoadProgramIcon()
{
    QIcon icon;
    for (const int size : SIZES)
        icon.addPixmap(DrawIcon(size));
    return icon;
}
