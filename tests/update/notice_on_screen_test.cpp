// The notification window on a real X display run by a window manager, as
// the start-up shows it: pictures of the screen taken by another program
// (ImageMagick's import) while the update check holds this thread, and while
// the event loop runs. Started by notice_on_screen.sh, which brings up Xvfb
// and openbox.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "ui/frm_carregando.h"

namespace qb::ui {
namespace {

struct Cores {
    int branco = 0;  // the window's ground
    int cinza = 0;   // the message's grey text, RGB(102, 102, 102) and its anti-aliased edge
    int azul = 0;    // the picture's blue B
    int total = 0;
};

Cores ContarCores(const QImage& tela, const QRect& area) {
    Cores c;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = tela.pixelColor(x, y);
            ++c.total;
            if (p.red() >= 250 && p.green() >= 250 && p.blue() >= 250) ++c.branco;
            const bool neutro = std::abs(p.red() - p.green()) < 8 && std::abs(p.green() - p.blue()) < 8;
            if (neutro && p.red() >= 90 && p.red() <= 140) ++c.cinza;
            if (p.blue() >= 150 && p.red() < 80 && p.green() < 140) ++c.azul;
        }
    return c;
}

// What is on the screen now, as another program sees it. Nothing of this
// process's event loop runs meanwhile.
QImage Tela() {
    const std::string file = "/tmp/qb_notice_" + std::to_string(::getpid()) + ".png";
    const std::string command = "import -window root '" + file + "'";
    if (std::system(command.c_str()) != 0) return {};
    QImage image(QString::fromStdString(file));
    std::remove(file.c_str());
    return image;
}

std::string Descrever(const Cores& c) {
    return std::to_string(c.branco) + " white, " + std::to_string(c.cinza) + " grey, " + std::to_string(c.azul) +
           " blue of " + std::to_string(c.total);
}

// The notice as painted: mostly white, with grey text and the blue picture.
void EsperarAviso(const QImage& tela, const QRect& area, const char* quando) {
    ASSERT_FALSE(tela.isNull()) << "no screenshot " << quando;
    const Cores c = ContarCores(tela, area);
    EXPECT_GT(c.branco, c.total / 2) << quando << ": " << Descrever(c);
    EXPECT_GT(c.cinza, 30) << quando << ": " << Descrever(c);
    EXPECT_GT(c.azul, 30) << quando << ": " << Descrever(c);
}

TEST(NoticeOnScreen, PaintedBeforeTheCheckHoldsTheThreadAndAgainAfterBeingCovered) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The update step's window: bottom-right, on top, the first message.
    QPointer<TfrmCarregando> form = new TfrmCarregando(nullptr, pfBandejaWindows, true);
    form->ExibeMensagem(QStringLiteral("Verificando atualização QuembaBalanca"), true);
    const QRect area(screen.width() - 249, screen.height() - 106, 249, 106);

    // The check runs now and holds this thread: the picture must already be there.
    EsperarAviso(Tela(), area, "while the thread is held");

    // The next message of the same check, still without the event loop.
    form->ExibeMensagem(QStringLiteral("Baixando atualização"), true);
    EsperarAviso(Tela(), area, "after the next message");

    // Covered by another window and uncovered while the event loop runs:
    // painted again.
    QWidget capa(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    capa.setAutoFillBackground(true);
    QPalette preto = capa.palette();
    preto.setColor(QPalette::Window, Qt::black);
    capa.setPalette(preto);
    capa.setGeometry(area.adjusted(-20, -20, 0, 0));
    capa.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&capa, 5000));
    QTest::qWait(200);
    const Cores coberto = ContarCores(Tela(), area);
    EXPECT_LT(coberto.branco, coberto.total / 10) << "the cover did not cover the notice: " << Descrever(coberto);
    capa.hide();
    // However slow the window manager, within a few seconds.
    QImage descoberta;
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(250);
        descoberta = Tela();
        if (!descoberta.isNull() && ContarCores(descoberta, area).branco > area.width() * area.height() / 2) break;
    }
    EsperarAviso(descoberta, area, "after being uncovered");

    // Where the window manager put it is where the notice was looked for: the
    // strips just left of and above the area are the black desktop. (Qt's own
    // idea of the frame comes from the window manager's events and may lag.)
    const Cores esquerda = ContarCores(descoberta, QRect(area.left() - 12, area.top(), 10, area.height()));
    const Cores acima = ContarCores(descoberta, QRect(area.left(), area.top() - 12, area.width(), 10));
    EXPECT_EQ(esquerda.branco, 0) << "left of the notice: " << Descrever(esquerda);
    EXPECT_EQ(acima.branco, 0) << "above the notice: " << Descrever(acima);
    delete form.data();
}

// The update's own thread hands the notice's changes to the UI thread, the
// last one being the notice's end. A message that shows the notice waits for
// the window manager, processing events meanwhile: when the end comes in
// that wait, the notice is freed under the message's feet.
TEST(NoticeOnScreen, FreedWhileWaitingToBeOnTheScreen) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QPointer<TfrmCarregando> form = new TfrmCarregando(nullptr, pfBandejaWindows, true);
    bool freed = false;
    QTimer::singleShot(0, form.data(), [&] {
        freed = true;
        delete form.data();
    });
    form->ExibeMensagemErro(QStringLiteral("Assinatura do instalador recusada"), QStringLiteral("detalhes"));
    EXPECT_TRUE(freed) << "the window was on the screen before any event ran: nothing was shown";
    EXPECT_TRUE(form.isNull());
}

}  // namespace
}  // namespace qb::ui
