#include "ui/frm_principal.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QSystemTrayIcon>

#include "base/clock.h"
#include "base/errors.h"
#include "platform/platform.h"
#include "scale/balanca.h"
#include "ui/dialogs.h"
#include "ui/mudancas_tela.h"
#include "update/usage_report.h"

namespace qb::ui {

namespace {

scale::TWeighingService& Exigir(scale::TWeighingService* servico) {
    if (servico == nullptr) throw Error("TfrmPrincipal: serviço de pesagem ausente");
    return *servico;
}

web::TWeightServer& Exigir(web::TWeightServer* servidor) {
    if (servidor == nullptr) throw Error("TfrmPrincipal: servidor ausente");
    return *servidor;
}

}  // namespace

TfrmPrincipal::TfrmPrincipal(TfrmPrincipalDeps deps)
    : FDeps(std::move(deps)), FServico(Exigir(FDeps.servico)), FServidor(Exigir(FDeps.servidor)) {
    if (FDeps.dialogs == nullptr) FDialogosProprios = std::make_unique<TMessageBoxDialogs>(this);
    FDialogs = FDeps.dialogs != nullptr ? FDeps.dialogs : FDialogosProprios.get();
    if (!FDeps.updateDataPendo) FDeps.updateDataPendo = [] { return update::UpdateDataPendo(); };
    if (!FDeps.abrirPasta) FDeps.abrirPasta = [](const std::string& path) { return platform::ShellOpen(path); };
    if (!FDeps.bandejaDisponivel) FDeps.bandejaDisponivel = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!FDeps.acharPortas) {
        FDeps.acharPortas = [] {
            std::vector<std::string> portas;
            platform::TSerialDevice::AcharPortasSeriais(portas, 64);
            platform::TSerialDevice::AcharPortasUSB(portas);
            return portas;
        };
    }

    FBandejaDisponivel = FDeps.bandejaDisponivel();
    FMudancasTela = new TMudancasTela(this);
    // on the service's worker: the reading's log line, and a wake-up for the
    // screen; the screen itself is rendered from the service's status
    FServico.SetHooks({}, [this](const scale::TReadingEvent& l) {
        if (!l.failed) Balanca1LePeso(l.peso, l.resposta);
    });
    FServico.SetStatusChanged([this] { PedirRenderizacao(); });

    CriarControles();
    CriarBandeja();
    LigarEventos();
    PublicarTela();
}

TfrmPrincipal::~TfrmPrincipal() {
    // The code that made the service ends it before the window goes; from
    // here nothing calls back into the window.
    FServico.SetHooks({}, {});
    FServico.SetStatusChanged({});
}

scale::TBalanca& TfrmPrincipal::Balanca1() { return FServico.Balanca(); }

IClock& TfrmPrincipal::Relogio() const { return FDeps.clock != nullptr ? *FDeps.clock : DefaultClock(); }

void TfrmPrincipal::ExecutarTratador(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const EAbort&) {
        // silent abort: the handler has already said what it had to say
    } catch (const std::exception& e) {
        FDialogs->Erro(e.what());
    } catch (...) {
        FDialogs->Erro("Erro desconhecido");
    }
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
    // FormCloseQuery: every close only hides the window; the program ends
    // through the tray menu alone. Without a tray a hidden window could never
    // come back: it is minimised instead, and "Fechar" ends the program.
    event->ignore();
    if (FBandejaDisponivel)
        EsconderAplicacao();
    else
        showMinimized();
}

void TfrmPrincipal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (TrayIcon != nullptr && !FEncerrando) TrayIcon->setVisible(true);
    // what the scale did while the window was hidden
    FVisivel = true;
    Renderizar();
}

void TfrmPrincipal::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FVisivel = false;
}

bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtTimeOut && event->type() == QEvent::KeyPress) {
        // only digits, backspace and Enter may be typed
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.size() == 1 && text[0].isPrint() && !(text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')))
            return true;
    }
    if (watched == edtTimeOut && event->type() == QEvent::FocusOut) {
        // leaving the field, not the window losing the focus or a menu opening
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            ExecutarTratador([this] { edtTimeOutExit(); });
    }
    // a disabled link is inert: event filters still see its mouse events
    if (watched == lbOpcoesAvancadas && lbOpcoesAvancadas->isEnabled() &&
        event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ExecutarTratador([this] { lbOpcoesAvancadasClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qb::ui
