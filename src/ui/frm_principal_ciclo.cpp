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
#include "ui/frm_principal.h"
#include "ui/ui_thread.h"

namespace qb::ui {

bool TfrmPrincipal::FormCreate() {
    FBandejaDisponivel = QSystemTrayIcon::isSystemTrayAvailable();
    if (!FBandejaDisponivel) {
        // the endpoint keeps serving; the window just has no icon to open from
        TLogTxt::Log("QuembaBalanca TfrmPrincipal.FormCreate - Área de notificação indisponível; "
                     "o programa continua atendendo sem o ícone da bandeja",
                     lmApplicationMessage);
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
        FServerEnviarPeso->StartServer();
        close();  // refused by the close rule: hides to the tray with the balloon
        FSalvouConfiguracoes = true;
        AplicarAparenciaDeLink();
        completa = true;
    });
    if (!completa) MostrarAplicacao();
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
    TrayIcon->setVisible(false);
    if (QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
    show();  // the show handler makes the tray icon visible again
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TfrmPrincipal::Abrir1Click() { MostrarAplicacao(); }

void TfrmPrincipal::ToolButton8Click() { close(); }

void TfrmPrincipal::MenuItem1Click() {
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
    TimerPendo->stop();
    TrayIcon->hide();
    try {
        // a running request may be waiting on this thread for its screen
        // reads, so the stop waits in an event loop, not in a plain join
        RunOffUiThread([this] { FServerEnviarPeso->StopServer(); });
    } catch (const std::exception& e) {
        TLogTxt::Log(std::string("QuembaBalanca TfrmPrincipal.Finalizar - ") + e.what(), lmApplicationError);
    }
    FServerEnviarPeso.reset();
    // no request can reach the scale any more
    std::lock_guard lock(FScaleMutex);
    FBalanca1.reset();
}

}  // namespace qb::ui
