/*
 * Builds every icon from painter calls on a 32 by 32 grid, so no image file is loaded. Each public
 * function passes its strokes as a lambda to Desenhar, which runs them once per pixmap size and
 * gathers the results in one QIcon. Nothing is cached: each call draws afresh. As QPixmap needs
 * it, the application object must exist before the first call.
 */
#include "ui/icones.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace qb::ui {

namespace {

// The lambda runs three times, on a new painter each time, so it must set every pen and brush it
// relies on and keep no state between runs.
QIcon Desenhar(const std::function<void(QPainter&)>& desenho) {
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        // A new pixmap's content is undefined; without this fill, the places no stroke covers
        // would show garbage.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 32-unit grid to the pixmap: 16 gives 0.5 and 64 gives 2. The divisor is a
        // double because 16 / 32 in integers would be 0.
        p.scale(size / 32.0, size / 32.0);
        desenho(p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon IconeAtivar() {
    return Desenhar([](QPainter& p) {
        p.setPen(QPen(QColor(0x1e, 0x8c, 0x2e), 3.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // From 120 the arc turns 300 degrees and ends at 420, that is 60, leaving a 60-degree gap
        // centred on the top for the vertical stroke.
        p.drawArc(QRectF(5, 6, 22, 22), 120 * 16, 300 * 16);
        p.drawLine(QPointF(16, 3), QPointF(16, 15));
    });
}

QIcon IconeDesativar() {
    return Desenhar([](QPainter& p) {
        QPolygonF octagon;
        for (QPointF pt : {QPointF(11, 3), QPointF(21, 3), QPointF(29, 11), QPointF(29, 21), QPointF(21, 29),
                           QPointF(11, 29), QPointF(3, 21), QPointF(3, 11)})
            octagon << pt;
        p.setPen(QPen(QColor(0x8b, 0, 0), 1.5));
        p.setBrush(QColor(0xd3, 0x2f, 0x2f));
        p.drawPolygon(octagon);
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(QPointF(10, 16), QPointF(22, 16));
    });
}

QIcon IconeLogs() {
    return Desenhar([](QPainter& p) {
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5));
        p.setBrush(QColor(0xfa, 0xfa, 0xf0));
        p.drawRect(QRectF(7, 3, 19, 26));
        p.setPen(QPen(QColor(0x30, 0x60, 0xb0), 1.5));
        // Four lines, at y 9, 14, 19 and 24, inside the page that spans 3 to 29.
        for (int y = 9; y <= 24; y += 5) p.drawLine(QPointF(10, y), QPointF(23, y));
    });
}

QIcon IconeSalvar() {
    return Desenhar([](QPainter& p) {
        p.setPen(QPen(QColor(0x1a, 0x3c, 0x78), 1.5));
        p.setBrush(QColor(0x2f, 0x5f, 0xb3));
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 4, 14, 9));
        p.setBrush(QColor(0xdd, 0xdd, 0xdd));
        p.drawRect(QRectF(8, 18, 16, 10));
    });
}

QIcon IconeFechar() {
    return Desenhar([](QPainter& p) {
        p.setPen(QPen(QColor(0x6d, 0x4c, 0x2f), 1.5));
        p.setBrush(QColor(0xb0, 0x7d, 0x4f));
        p.drawRect(QRectF(5, 3, 15, 26));
        p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(15, 16), QPointF(29, 16));
        p.drawLine(QPointF(24, 11), QPointF(29, 16));
        p.drawLine(QPointF(24, 21), QPointF(29, 16));
    });
}

QIcon IconePeso() {
    return Desenhar([](QPainter& p) {
        p.setPen(QPen(QColor(0x44, 0x44, 0x44), 1.5));
        p.setBrush(QColor(0x90, 0xa4, 0xae));
        p.drawRect(QRectF(3, 22, 26, 6));  // base
        p.drawRect(QRectF(6, 18, 20, 4));  // plate
        p.setBrush(QColor(0x42, 0x42, 0x42));
        QPainterPath weight;
        weight.moveTo(11, 17);
        weight.lineTo(13, 8);
        weight.lineTo(19, 8);
        weight.lineTo(21, 17);
        weight.closeSubpath();
        p.drawPath(weight);
        // Without a fill the ring stays open; its lowest point, 3 + 5 = 8, touches the top edge of
        // the weight.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(13.5, 3, 5, 5));
    });
}

QIcon IconeBuscar() {
    return Desenhar([](QPainter& p) {
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QRectF(4, 4, 16, 16));
        p.drawLine(QPointF(18, 18), QPointF(28, 28));
    });
}

QIcon IconeBandeja() {
    return Desenhar([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0d, 0x6e, 0xb8));
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 22, 22, 5));
        p.drawRect(QRectF(9, 18, 14, 3));
        QFont font;
        font.setBold(true);
        // The pixel size is in grid units and scales with the painter: 14 becomes 7 on the
        // smallest pixmap.
        font.setPixelSize(14);
        p.setFont(font);
        // The shapes above were drawn without an outline, but text is drawn with the pen, so one
        // is set here.
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 2, 32, 16), Qt::AlignCenter, QStringLiteral("Q"));
    });
}

}  // namespace qb::ui
