/*
 * Drives the main window through a timetable of single-shot timers and saves a picture at each
 * stop. The outer steps count their delays from the call of AgendarCapturasDeTela, not from one
 * another, so the gaps between them are the time a screen has to settle. The last step opens a
 * confirmation box, whose own timer ends the program.
 */
#include "ui/screenshot_tour.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "ui/dialogs.h"
#include "ui/frm_principal.h"

namespace qb::ui {

namespace {

// The window with its frame when a window manager draws one.
void SalvarJanela(QWidget* janela, const QString& arquivo) {
    const QRect frame = janela->frameGeometry();
    QScreen* tela = janela->screen();
    // Window 0 means the screen itself, so anything lying over the window is in the picture too.
    // Where the platform gives no screen image, the widget draws itself, without its frame.
    QPixmap imagem = tela->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (imagem.isNull()) imagem = janela->grab();
    imagem.save(arquivo);
}

}  // namespace

void AgendarCapturasDeTela(TfrmPrincipal& frm, const QString& pasta) {
    // The timers belong to qApp and hold this bare pointer, so the window must live until the last
    // step has run.
    TfrmPrincipal* janela = &frm;
    auto passo = [](int ms, auto acao) { QTimer::singleShot(ms, qApp, acao); };
    passo(1500, [janela] {
        janela->MostrarAplicacao();
        janela->PageControl1->setCurrentIndex(0);
        janela->btnPeso->click();  // a reading on the status tab
    });
    passo(2500, [janela, pasta] { SalvarJanela(janela, pasta + "/janela_informacoes.png"); });
    passo(2700, [janela] {
        janela->btnDesativar->click();  // the fields are editable while the scale is off
        janela->PageControl1->setCurrentIndex(1);
        janela->ExibirOpcoesAvancadas();
    });
    passo(3500, [janela, pasta] {
        SalvarJanela(janela, pasta + "/janela_configuracoes.png");
        janela->hide();
    });
    passo(3800, [janela] {
        QRect icone = janela->TrayIcon->geometry();
        // A tray that reports no place for the icon gets the menu at a fixed point.
        QPoint onde = icone.isValid() ? icone.bottomLeft() + QPoint(0, 4) : QPoint(200, 40);
        janela->PopupMenuTrayIcon->popup(onde);
    });
    passo(4600, [janela, pasta] {
        QRect area = janela->PopupMenuTrayIcon->geometry().united(janela->TrayIcon->geometry());
        // Widens the cut by 60 pixels left and right and 10 above and below.
        area.adjust(-60, -10, 60, 10);
        janela->screen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(pasta + "/menu_bandeja.png");
        janela->PopupMenuTrayIcon->hide();
    });
    passo(4900, [pasta] {
        QMessageBox* caixa = NovaCaixaMensagem(
            BoxKind::Confirmacao, "Você tem certeza que deseja fechar o aplicativo QuembaBalanca?", nullptr);
        caixa->setAttribute(Qt::WA_DeleteOnClose);
        caixa->show();
        // With the box as context, the timer is dropped if the box is deleted first, so the lambda
        // does not touch a dead pointer.
        QTimer::singleShot(800, caixa, [caixa, pasta] {
            SalvarJanela(caixa, pasta + "/mensagem_confirmacao.png");
            caixa->close();
            QCoreApplication::quit();
        });
    });
}

}  // namespace qb::ui
