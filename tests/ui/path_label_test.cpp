// The status line's wrapping: a port's by-id name breaks only after '/', '\',
// '-' or '_', never inside a word, and the whole text stays on screen.
#include <QComboBox>
#include <QFontMetrics>
#include <QToolButton>

#include "ui/path_label.h"
#include "ui_fixture.h"

namespace qb::test {
using namespace qb::ui;
namespace {

const QString kById = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

// Puts the lines back together: a line that ended at white space had it taken
// out; any other end must be a place where a name may break.
struct Remontagem {
    QString texto;
    QStringList problemas;
};

Remontagem Remontar(const QString& original, const QStringList& linhas) {
    Remontagem r;
    int pos = 0;
    for (int n = 0; n < linhas.size(); ++n) {
        const QString& linha = linhas[n];
        if (original.mid(pos, linha.size()) != linha) {
            r.problemas << QStringLiteral("line %1 \"%2\" is not the text at %3").arg(n).arg(linha).arg(pos);
            return r;
        }
        r.texto += linha;
        pos += int(linha.size());
        if (n + 1 == linhas.size()) break;
        if (pos < original.size() && original[pos].isSpace()) {
            while (pos < original.size() && original[pos].isSpace()) r.texto += original[pos++];
        } else if (!QuebraPermitidaApos(original, pos - 1)) {
            r.problemas << QStringLiteral("break inside a word after \"%1\"").arg(linha);
        }
    }
    return r;
}

TEST(PathLabel, NamesBreakOnlyAfterTheirSeparatorsAndStayWhole) {
    const QString busId = QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.2:1.0-port0");
    const QString windows = QStringLiteral("\\\\.\\COM12 e C:\\Users\\caixa1\\AppData\\Local\\Programs\\QuembaBalanca");
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"by-id name not found",
         QStringLiteral("Não foi possível ativar a balança na porta %1: Porta %1 não encontrada.").arg(kById)},
        {"by-path name with colons and dots", QStringLiteral("Porta %1 não encontrada").arg(busId)},
        {"Windows folders", windows},
        {"a name alone", kById},
        {"double spaces kept", QStringLiteral("Erro de Comunicação com  a Balança!")},
    };
    PathLabel label;
    label.setFont(QFont(QStringLiteral("Segoe UI"), 9));
    const QFontMetrics medidas(label.font());
    for (const auto& c : cases) {
        label.setText(c.text);
        // from a line wide enough for a few words down to one narrower than
        // "FTDI_": every piece alone on its line
        for (int width : {360, 240, 150, 90, 30}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            const QStringList linhas = label.Lines(width);
            ASSERT_FALSE(linhas.isEmpty());
            const Remontagem r = Remontar(c.text, linhas);
            EXPECT_TRUE(r.problemas.isEmpty()) << r.problemas.join(u'\n').toStdString() << "\n"
                                               << linhas.join(u'|').toStdString();
            EXPECT_EQ(r.texto, c.text) << linhas.join(u'|').toStdString();
            for (const QString& linha : linhas) {
                // wider than the line only when a piece cannot break at all
                if (medidas.horizontalAdvance(linha) <= width) continue;
                for (int i = 0; i + 1 < linha.size(); ++i)
                    EXPECT_FALSE(linha[i].isSpace() || QuebraPermitidaApos(linha, i))
                        << "\"" << linha.toStdString() << "\" could have broken";
            }
        }
    }
}

TEST(PathLabel, BreaksInsideANameOnlyWhereTheWordHoldsAFolderSeparator) {
    const struct {
        QString text;
        int index;
        bool allowed;
    } cases[] = {
        {QStringLiteral("usb-FTDI /dev/x"), 3, false},   // a word without '/': its '-' stays joined
        {QStringLiteral("/dev/usb-FTDI_A"), 4, true},    // after '/'
        {QStringLiteral("/dev/usb-FTDI_A"), 8, true},    // after '-'
        {QStringLiteral("/dev/usb-FTDI_A"), 13, true},   // after '_'
        {QStringLiteral("/dev/usb-FTDI_A"), 10, false},  // inside "FTDI"
        {QStringLiteral("a /dev/ b"), 6, false},         // the word's last character: the space breaks
        {QStringLiteral("a /dev/ b"), 7, true},          // the space
        {QStringLiteral("C:\\Users\\caixa1"), 8, true},  // after '\'
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuebraPermitidaApos(c.text, c.index), c.allowed) << c.text.toStdString() << " @" << c.index;
}

using StatusLine = UiTest;

// The window's own status line after a port that would not open: the whole
// by-id name is there and the lines end only where it may break.
TEST_F(StatusLine, LongByIdPortWrapsAtItsSeparators) {
    const std::string porta = kById.toStdString();
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=" + porta + "\r\n");
    {
        std::lock_guard lock(FakeSerialLine::Current().mutex);
        FakeSerialLine::Current().openError = "Porta " + porta + " não encontrada";
    }
    TfrmPrincipal& frm = Create();
    frm.MostrarAplicacao();
    ASSERT_TRUE(SpinUntil([&] { return frm.lbMensPesagem->text().contains(kById); }))
        << frm.lbMensPesagem->text().toStdString();
    auto* rotulo = qobject_cast<PathLabel*>(frm.lbMensPesagem);
    ASSERT_NE(rotulo, nullptr);
    const QStringList linhas = rotulo->Lines();
    // a name this long cannot sit on one line beside "Testar Peso"
    EXPECT_GT(linhas.size(), 1) << linhas.join(u'|').toStdString();
    const Remontagem r = Remontar(rotulo->text(), linhas);
    EXPECT_TRUE(r.problemas.isEmpty()) << r.problemas.join(u'\n').toStdString();
    EXPECT_EQ(r.texto, rotulo->text());
    // every line fits, and the label is tall enough for all of them
    const int largura = rotulo->contentsRect().width();
    for (const QString& linha : linhas)
        EXPECT_LE(rotulo->fontMetrics().horizontalAdvance(linha), largura) << linha.toStdString();
    EXPECT_GE(rotulo->height(), int(linhas.size()) * rotulo->fontMetrics().lineSpacing());
}

}  // namespace
}  // namespace qb::test
