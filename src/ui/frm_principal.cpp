#include "ui/frm_principal.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QTabWidget>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/system_clock.h"
#include "base/errors.h"
#include "platform/desktop.h"
#include "scale/balanca.h"
#include "ui/dialogs.h"
#include "ui/mudancas_tela.h"
#include "update/usage_report.h"

namespace qb::ui {

namespace {

scale::WeighingService& Exigir(scale::WeighingService* servico) {
    if (servico == nullptr) throw Error("TfrmPrincipal: serviço de pesagem ausente");
    return *servico;
}

web::WeightServer& Exigir(web::WeightServer* servidor) {
    if (servidor == nullptr) throw Error("TfrmPrincipal: servidor ausente");
    return *servidor;
}

}  // namespace

TfrmPrincipal::TfrmPrincipal(TfrmPrincipalDeps deps)
    : deps_(std::move(deps)), service_(Exigir(deps_.servico)), server_(Exigir(deps_.servidor)) {
    if (deps_.dialogs == nullptr) ownDialogs_ = std::make_unique<MessageBoxDialogs>(this);
    dialogs_ = deps_.dialogs != nullptr ? deps_.dialogs : ownDialogs_.get();
    if (!deps_.updateDataPendo) deps_.updateDataPendo = [] { return update::UpdateDataPendo(); };
    if (!deps_.abrirPasta) deps_.abrirPasta = [](const std::string& path) { return platform::ShellOpen(path); };
    if (!deps_.bandejaDisponivel) deps_.bandejaDisponivel = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!deps_.acharPortas) {
        deps_.acharPortas = [] {
            std::vector<std::string> portas;
            platform::TSerialDevice::AcharPortasSeriais(portas, 64);
            platform::TSerialDevice::AcharPortasUSB(portas);
            return portas;
        };
    }

    trayAvailable_ = deps_.bandejaDisponivel();
    screenChanges_ = new ScreenChanges(this);
    // on the service's worker: the reading's log line, and a wake-up for the
    // screen; the screen itself is rendered from the service's status
    service_.SetHooks({}, [this](const scale::ReadingEvent& l) {
        if (!l.failed) Balanca1LePeso(l.peso, l.resposta);
    });
    service_.SetStatusChanged([this] { PedirRenderizacao(); });

    CriarControles();
    PageControl1->installEventFilter(this);
    CriarBandeja();
    LigarEventos();
    PublicarTela();
}

TfrmPrincipal::~TfrmPrincipal() {
    // The code that made the service ends it before the window goes; from
    // here nothing calls back into the window.
    service_.SetHooks({}, {});
    service_.SetStatusChanged({});
}

scale::TBalanca& TfrmPrincipal::Balanca1() { return service_.Balanca(); }

IClock& TfrmPrincipal::Relogio() const { return deps_.clock != nullptr ? *deps_.clock : DefaultClock(); }

void TfrmPrincipal::ExecutarTratador(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const EAbort&) {
        // silent abort: the handler has already said what it had to say
    } catch (const std::exception& e) {
        dialogs_->Erro(e.what());
    } catch (...) {
        dialogs_->Erro("Erro desconhecido");
    }
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
    // FormCloseQuery: every close only hides the window; the program ends
    // through the tray menu alone. Without a tray a hidden window could never
    // come back: it is minimised instead, and "Fechar" ends the program.
    event->ignore();
    if (trayAvailable_)
        EsconderAplicacao();
    else
        showMinimized();
}

void TfrmPrincipal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (TrayIcon != nullptr && !ending_) TrayIcon->setVisible(true);
    if (!opaqueLabels_) {
        TornarRotulosOpacos();
        opaqueLabels_ = true;
    }
    // what the scale did while the window was hidden
    shown_ = true;
    Renderizar();
}

void TfrmPrincipal::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shown_ = false;
    // nothing is owed to a hidden window: showEvent renders
    if (renderInterval_ != nullptr) renderInterval_->stop();
    renderOwed_ = false;
    wakePending_ = false;
}

bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == static_cast<QObject*>(PageControl1) && event->type() == QEvent::LayoutRequest)
        return !TamanhoDasAbasMudou();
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
    if (watched == lbOpcoesAvancadas && lbOpcoesAvancadas->isEnabled() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ExecutarTratador([this] { lbOpcoesAvancadasClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qb::ui
