// The window's life: creation, hiding to the tray and back, the tray menu,
// the hourly usage-report check and the orderly end.
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/clock.h"
#include "app/log.h"
#include "app/sessao.h"
#include "scale/balanca.h"
#include "ui/dialogs.h"
#include "app/job_queue.h"
#include "ui/frm_principal.h"

namespace qb::ui {

bool TfrmPrincipal::FormCreate() {
    if (!FBandejaDisponivel) {
        // the endpoint keeps serving; the window stands in for the icon
        TLogTxt::Log("QuembaBalanca TfrmPrincipal.FormCreate - Área de notificação indisponível; "
                     "o programa continua atendendo sem o ícone da bandeja",
                     lmApplicationMessage);
        // minimised rather than hidden, so it can be reached from the task bar
        setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    }
    bool completa = false;
    ExecutarTratador([&] {
        cmbBalanca->clear();
        BuscarPortas();
        PreencherModelos();
        lbDataPesagem->clear();
        lbMensPesagem->clear();
        EsconderOpcoesAvancadas();
        TimerPendo->start();
        BuscarConfig();
        // no request can race this one: the endpoint starts below
        InicializarBalanca(true);
        try {
            FServerEnviarPeso->StartServer();
        } catch (const std::exception& e) {
            // the error box alone is gone once it is closed; the log keeps why
            TLogTxt::Log(std::string("quembaBalanca - StartServer: ") + e.what(), lmApplicationError);
            throw;
        }
        // refused by the close rule: hides to the tray with the balloon
        if (FBandejaDisponivel) close();
        FSalvouConfiguracoes = true;
        AplicarAparenciaDeLink();
        completa = true;
    });
    if (!completa || !FBandejaDisponivel) MostrarAplicacao();
    return completa;
}

void TfrmPrincipal::EsconderAplicacao() {
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    TrayIcon->setVisible(true);
    TrayIcon->showMessage(QStringLiteral("Quemba Balança"), QStringLiteral("Sistema QUEMBA pronto para efetuar pesagem"),
                          TrayIcon->icon());
}

void TfrmPrincipal::MostrarAplicacao() {
    // An open (or minimised) window gets no show event to bring the icon
    // back: the icon is only taken away when the show handler will return it,
    // or nothing could reach the window any more.
    if (!isVisible()) {
        TrayIcon->setVisible(false);
        if (QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
    }
    show();  // the show handler makes the tray icon visible again
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TfrmPrincipal::Abrir1Click() { MostrarAplicacao(); }

void TfrmPrincipal::ToolButton8Click() {
    // without a tray the window's own "Fechar" is the way out of the program
    if (FBandejaDisponivel)
        close();
    else
        ConfirmarFechar();
}

void TfrmPrincipal::MenuItem1Click() { ConfirmarFechar(); }

void TfrmPrincipal::ConfirmarFechar() {
    if (FDialogs->Confirmacao("Você tem certeza que deseja fechar o aplicativo QuembaBalanca?")) emit FimSolicitado();
}

void TfrmPrincipal::btnLogsClick() {
    // the folder the log writer uses ("Logs"); spelling it "LOGS" would miss
    // it on file systems that tell letter case apart
    FDeps.abrirPasta(TLogTxt::LogDir());
}

void TfrmPrincipal::TimerPendoTimer() {
    TimerPendo->stop();
    // on again whatever happens below; the next hour counts from here
    struct Religar {
        QTimer* timer;
        ~Religar() { timer->start(); }
    } religar{TimerPendo};

    const DateTime agora = Relogio().Now();
    if (agora > Sessao.UltimaAtualizacaoPendo() + std::chrono::seconds(7200)) {
        // stored before the report: a failed report waits for the next due time
        Sessao.setUltimaAtualizacaoPendo(agora);
        TLogTxt::Log("Vai atualizar versão no Pendo. IdStore [" + Sessao.IdStore() + "], versão [" +
                         Sessao.FCurrentVersion + "]",
                     lmApplicationDebug);
        if (FDeps.updateDataPendo()) TLogTxt::Log("Pendo Atualizado com sucesso.", lmApplicationMessage);
    }
}

void TfrmPrincipal::AtualizarIDStore(const std::string& IDStore) {
    std::lock_guard lock(SessaoLock());
    Sessao.SetIdStore(IDStore);
    Sessao.SalvaConfiguracoesIni();
}

void TfrmPrincipal::Finalizar() {
    if (FFinalizado) return;
    FFinalizado = true;
    // from here a request that gets the scale answers at once instead of
    // starting another weighing
    FEncerrando = true;
    TimerPendo->stop();
    TrayIcon->hide();
    // nothing below waits for this thread: requests and the buttons' work
    // only queue their screen changes, which are simply never applied
    try {
        FServerEnviarPeso->StopServer();
    } catch (const std::exception& e) {
        TLogTxt::Log(std::string("QuembaBalanca TfrmPrincipal.Finalizar - ") + e.what(), lmApplicationError);
    }
    FServerEnviarPeso.reset();
    // the clicks still queued are dropped: the window is going away
    FFilaDeTrabalho->Stop();
    // no request and no button can reach the scale any more
    std::lock_guard lock(FScaleMutex);
    FBalanca1.reset();
}

}  // namespace qb::ui
