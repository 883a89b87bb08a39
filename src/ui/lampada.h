#pragma once
// Shape1: the round connection lamp of the status tab.
#include <QColor>
#include <QWidget>

namespace qb::ui {

class LampWidget : public QWidget {
public:
    explicit LampWidget(QWidget* parent = nullptr);
    QColor Cor() const { return color_; }
    void SetCor(const QColor& cor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Qt::red;
};

}  // namespace qb::ui
