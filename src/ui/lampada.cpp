/*
 * Paints a disc in the stored colour; SetCor repaints only when that colour changes.
 */
#include "ui/lampada.h"

#include <QPainter>

namespace qb::ui {

LampWidget::LampWidget(QWidget* parent) : QWidget(parent) { setFixedSize(26, 26); }

void LampWidget::SetCor(const QColor& cor) {
    if (cor == color_) return;
    color_ = cor;
    update();
}

void LampWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color_);
    // Two pixels less leave room for the outline: 26 gives a circle of 24.
    const int side = qMin(width(), height()) - 2;
    p.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

}  // namespace qb::ui
