// The window's life: creation, hiding to the tray and back, the tray menu,
// the hourly usage-report check and the orderly end.
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include "base/clock.h"
#include "base/errors.h"
#include "app/log.h"
#include "app/sessao.h"
#include "scale/balanca.h"
#include "ui/dialogs.h"
#include "ui/frm_principal.h"
#include "ui/tray_balloons.h"

namespace qb::ui {

bool TfrmPrincipal::FormCreate() {
    if (!trayAvailable_) {
        // the endpoint keeps serving; the window stands in for the icon
        TLogTxt::Log(
            "QuembaBalanca TfrmPrincipal.FormCreate - Área de notificação indisponível; "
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
        PublicarTela();
        // what the activation would refuse is refused here, in the error box
        scale::ValidarParametros(service_.Parameters());
        AtivarAoCriar();
        if (!IniciarServidor(true)) throw EAbort();
        // refused by the close rule: hides to the tray with the balloon
        if (trayAvailable_) close();
        FSalvouConfiguracoes = true;
        AplicarAparenciaDeLink();
        completa = true;
    });
    if (!completa || !trayAvailable_) MostrarAplicacao();
    return completa;
}

bool TfrmPrincipal::IniciarServidor(bool mostrarErro) {
    try {
        server_.StartServer();
    } catch (const std::exception& e) {
        if (mostrarErro) {
            // the error box alone is gone once it is closed; the log keeps why
            TLogTxt::Log(std::string("quembaBalanca - StartServer: ") + e.what(), lmApplicationError);
            MostrarServidorFora(e.what());
            TimerServidor->start();
            dialogs_->Erro(e.what());
        }
        return false;
    }
    if (lbServidor->isVisible() || TimerServidor->isActive()) {
        TLogTxt::Log("quembaBalanca - StartServer: servidor de pesagem disponível na porta " +
                         std::to_string(server_.BoundPort()),
                     lmApplicationMessage);
    }
    TimerServidor->stop();
    lbServidor->hide();
    return true;
}

void TfrmPrincipal::MostrarServidorFora(const std::string& motivo) {
    lbServidor->setText(QStringLiteral("O PDV não consegue obter o peso: servidor de pesagem parado (") +
                        QString::fromStdString(motivo) + QStringLiteral("). Nova tentativa a cada 10 segundos."));
    lbServidor->show();
}

std::string TfrmPrincipal::TextoDoBalao() const {
    std::lock_guard lock(SessaoLock());
    const bool semModelo = Sessao.ModeloBalanca.empty() || Sessao.ModeloBalanca == "Nenhum";
    if (semModelo || Sessao.PortaSerialBalanca.empty())
        return "Balança ainda não configurada: clique duas vezes neste ícone (ou \"Abrir\" no menu) e "
               "escolha o modelo e a porta em \"Configurações\".";
    return "Sistema QUEMBA pronto para efetuar pesagem";
}

void TfrmPrincipal::EsconderAplicacao() {
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    TrayIcon->setVisible(true);
    MostrarBalao(TextoDoBalao(), false);
}

void TfrmPrincipal::MostrarBalao(const std::string& texto, bool aviso) {
    if (ending_ || !TrayIcon->isVisible()) return;
    lastBalloon_ = texto;
    // shown once the icon has its place, and never over the update notice
    TrayBalloons::Of(TrayIcon).Show(QStringLiteral("Quemba Balança"), QString::fromStdString(texto), aviso);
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
    if (trayAvailable_)
        close();
    else
        ConfirmarFechar();
}

void TfrmPrincipal::MenuItem1Click() { ConfirmarFechar(); }

void TfrmPrincipal::ConfirmarFechar() {
    if (dialogs_->Confirmacao("Você tem certeza que deseja fechar o aplicativo QuembaBalanca?")) emit FimSolicitado();
}

void TfrmPrincipal::btnLogsClick() {
    // the folder the log writer uses ("Logs"); spelling it "LOGS" would miss
    // it on file systems that tell letter case apart
    const std::string pasta = TLogTxt::LogDir();
    // without a file manager nothing would happen: say where the logs are
    if (!deps_.abrirPasta(pasta)) dialogs_->Informacao("Os logs ficam na pasta:\n" + pasta);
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
        if (deps_.updateDataPendo()) TLogTxt::Log("Pendo Atualizado com sucesso.", lmApplicationMessage);
    }
}

void TfrmPrincipal::EsconderParaFim() {
    if (ending_.exchange(true)) return;
    // from here nothing is started and every queued request gets -9; the
    // reading in hand finishes on the service's worker, not on this thread
    service_.BeginEnd();
    TimerPendo->stop();
    TimerServidor->stop();
    for (QWidget* janela : QApplication::topLevelWidgets())
        if (janela->isVisible()) janela->hide();
    TrayIcon->hide();
}

void TfrmPrincipal::EncerrarLaco() { QCoreApplication::exit(0); }

}  // namespace qb::ui
