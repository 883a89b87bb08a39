#pragma once
// A word-wrapped label for texts that carry a file or port name. Qt's own
// wrapping breaks a name longer than the line anywhere, in the middle of
// "A50285BI"; this one breaks lines only at spaces and, inside a name, right
// after '/', '\', '-' or '_'. A piece still too long for the line stands on a
// line of its own, whole. text() is the text as set: only the drawing differs.
#include <QLabel>
#include <QStringList>

namespace qb::ui {

class PathLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The lines the label draws at this width of text, in order; the spaces
    // a line was broken at are left out.
    QStringList Lines(int width) const;
    // The same at the label's present width.
    QStringList Lines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int TextWidth(int labelWidth) const;
};

// Where a line of this text may end: the index after which a break is
// allowed (a space, or '/', '\', '-', '_' inside a word that holds '/' or
// '\'). For the tests as much as for the label.
bool QuebraPermitidaApos(const QString& texto, int indice);

}  // namespace qb::ui
