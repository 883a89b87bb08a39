#include "ui/lampada.h"

#include <QPainter>

namespace qb::ui {

TLampada::TLampada(QWidget* parent) : QWidget(parent) { setFixedSize(26, 26); }

void TLampada::SetCor(const QColor& cor) {
    if (cor == FCor) return;
    FCor = cor;
    update();
}

void TLampada::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(FCor);
    const int side = qMin(width(), height()) - 2;
    p.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

}  // namespace qb::ui
