#pragma once
// Shape1: the round connection lamp of the status tab.
#include <QColor>
#include <QWidget>

namespace qb::ui {

class TLampada : public QWidget {
public:
    explicit TLampada(QWidget* parent = nullptr);
    QColor Cor() const { return FCor; }
    void SetCor(const QColor& cor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FCor = Qt::red;
};

}  // namespace qb::ui
