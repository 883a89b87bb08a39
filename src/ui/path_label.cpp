/*
 * Wraps a label's text at white space and, inside words that hold a slash or backslash, after
 * separators too. Pedacos cuts the text into pieces, Lines fills each line with as many as fit,
 * and both the height calculation and the painting go through Lines, so they agree on the line
 * count for the same width. Nothing is kept between calls: text, font and margins are read each
 * time.
 */
#include "ui/path_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <vector>

namespace qb::ui {

namespace {

bool Separador(QChar c) { return c == u'/' || c == u'\\' || c == u'-' || c == u'_'; }

// The word (run without white space) around an index.
std::pair<int, int> Palavra(const QString& texto, int indice) {
    int inicio = indice, fim = indice;
    while (inicio > 0 && !texto[inicio - 1].isSpace()) --inicio;
    while (fim < texto.size() && !texto[fim].isSpace()) ++fim;
    return {inicio, fim};
}

// A piece between two places a line may end, and what joins it to the next
// one when both stand on the same line (the spaces, or nothing inside a name).
struct Pedaco {
    QString texto;
    QString juntaAoSeguinte;
    bool quebraForcada = false;  // a '\n' after it
};

// Cuts at every permitted place. "C:\dados\log-1.txt" gives "C:\", "dados\", "log-" and "1.txt";
// the separator stays at the end of its piece, so no character is lost when the line breaks there.
std::vector<Pedaco> Pedacos(const QString& texto) {
    std::vector<Pedaco> pedacos;
    Pedaco atual;
    int i = 0;
    while (i < texto.size()) {
        const QChar c = texto[i];
        if (c.isSpace()) {
            // the whole run of white space joins the pieces; a '\n' in it ends the line
            while (i < texto.size() && texto[i].isSpace()) {
                if (texto[i] == u'\n')
                    atual.quebraForcada = true;
                else
                    atual.juntaAoSeguinte += texto[i];
                ++i;
            }
            pedacos.push_back(std::move(atual));
            atual = Pedaco{};
            continue;
        }
        atual.texto += c;
        if (QuebraPermitidaApos(texto, i) && !(i + 1 < texto.size() && texto[i + 1].isSpace())) {
            pedacos.push_back(std::move(atual));
            atual = Pedaco{};
        }
        ++i;
    }
    // Empty text still yields one empty piece, while text ending in white space gets no extra
    // piece after it.
    if (!atual.texto.isEmpty() || pedacos.empty()) pedacos.push_back(std::move(atual));
    return pedacos;
}

}  // namespace

bool QuebraPermitidaApos(const QString& texto, int indice) {
    if (indice < 0 || indice + 1 >= texto.size()) return false;
    if (texto[indice].isSpace()) return true;
    if (!Separador(texto[indice]) || texto[indice + 1].isSpace()) return false;
    const auto [inicio, fim] = Palavra(texto, indice);
    const QStringView palavra = QStringView(texto).mid(inicio, fim - inicio);
    // A hyphen or underscore counts only in a word that looks like a path: "a/b-c" may break after
    // the hyphen, "b-c" may not.
    return palavra.contains(u'/') || palavra.contains(u'\\');
}

QStringList PathLabel::Lines(int width) const {
    const QFontMetrics medidas(font());
    QStringList linhas;
    QString linha;
    QString junta;  // what joins the last piece on the line to the next one
    bool vazia = true;
    for (const Pedaco& pedaco : Pedacos(text())) {
        if (!vazia) {
            const QString junto = linha + junta + pedaco.texto;
            // The joining spaces are measured with the piece, and dropped if it moves to the next
            // line. The first piece on a line is not measured, so one wider than the width stands
            // alone and overruns it.
            if (medidas.horizontalAdvance(junto) > width) {
                linhas << linha;
                linha = pedaco.texto;
            } else {
                linha = junto;
            }
        } else {
            linha = pedaco.texto;
        }
        vazia = false;
        junta = pedaco.juntaAoSeguinte;
        if (pedaco.quebraForcada) {
            linhas << linha;
            linha.clear();
            vazia = true;
        }
    }
    if (!vazia) linhas << linha;
    return linhas;
}

int PathLabel::TextWidth(int labelWidth) const {
    const QMargins margens = contentsMargins();
    // Takes off the same margins as paintEvent does. The floor of 1 keeps the width positive when
    // the margins use up the whole label.
    return std::max(1, labelWidth - margens.left() - margens.right() - 2 * margin());
}

QStringList PathLabel::Lines() const { return Lines(TextWidth(width())); }

int PathLabel::heightForWidth(int width) const {
    const QMargins margens = contentsMargins();
    const qsizetype linhas = text().isEmpty() ? 1 : Lines(TextWidth(width)).size();
    return int(linhas) * QFontMetrics(font()).lineSpacing() + margens.top() + margens.bottom() + 2 * margin();
}

QSize PathLabel::sizeHint() const {
    const QMargins margens = contentsMargins();
    const int extra = margens.left() + margens.right() + 2 * margin();
    // as wide as the text on one line, up to a fair line's width
    const QFontMetrics medidas(font());
    // The cap is 40 average characters: at 7 pixels each, a 500-pixel text asks for 280 and wraps,
    // a 150-pixel one asks for 150. The margins are added because heightForWidth takes them off
    // again.
    const int largura = std::min(medidas.horizontalAdvance(text()), medidas.averageCharWidth() * 40) + extra;
    return {largura, heightForWidth(largura)};
}

QSize PathLabel::minimumSizeHint() const {
    const QFontMetrics medidas(font());
    const int largura = medidas.averageCharWidth() * 8;
    return {largura, heightForWidth(largura)};
}

void PathLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter pintor(this);
    drawFrame(&pintor);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QStringList linhas = Lines(area.width());
    const int altura = QFontMetrics(font()).lineSpacing();
    const int bloco = int(linhas.size()) * altura;
    int topo = area.top();
    // Places the block of lines as a whole: three lines of 16 in an area 60 high start (60 - 48) /
    // 2 = 6 below its top. With neither flag the block stays at the top.
    if (alignment() & Qt::AlignVCenter)
        topo += (area.height() - bloco) / 2;
    else if (alignment() & Qt::AlignBottom)
        topo += area.height() - bloco;
    // Only the horizontal flags are passed on; the vertical ones have already been applied to the
    // whole block, and each line is centred in its own strip.
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    for (const QString& linha : linhas) {
        const QRect faixa(area.left(), topo, area.width(), altura);
        style()->drawItemText(&pintor, faixa, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, palette(),
                              isEnabled(), linha, foregroundRole());
        topo += altura;
    }
}

}  // namespace qb::ui
