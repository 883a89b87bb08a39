// The status tab, the toolbar and the fields, rendered from one state: the
// weighing service's published status (what the scale last did) and the
// window's own busy state (a button's work in hand). Renderizar sets every
// control from those two alone, so running it twice, late or inside a box's
// nested loop leaves the screen as one run would.
#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QToolButton>

#include "app/format.h"
#include "ui/frm_principal.h"
#include "ui/lampada.h"
#include "ui/screen_text.h"

namespace qb::ui {

namespace {

using scale::LampState;
using scale::PortState;

// A label's text changes only when it differs: a render that finds the
// screen right writes nothing.
void Escrever(QLabel* rotulo, const QString& texto) {
    if (rotulo->text() != texto) rotulo->setText(texto);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The first line of the box after a port that would not open.
QString MotivoDaFalha(const scale::ScaleStatus& status) {
    const std::string texto = TextoFalhaAoAtivar(status.portName, status.error);
    return Q(texto.substr(0, texto.find('\n')));
}

// The message under the weight for the status, the busy notice aside.
QString MensagemDaLeitura(const scale::ScaleStatus& status) {
    const scale::ScaleReading& leitura = status.reading;
    const bool leituraAntiga = leitura.version < status.activationVersion;
    if (status.port == PortState::OpenFailed && leituraAntiga) return MotivoDaFalha(status);
    if (leitura.version == 0) return QString();
    if (status.ReadingIsOld()) return QStringLiteral("Leitura anterior à última ativação/desativação");
    if (!leitura.byActiveScale && !leitura.failed) return QStringLiteral("Leitura feita com a balança desativada");
    return Q(DescreverLeitura(leitura.peso).mensagem);
}

}  // namespace

void TfrmPrincipal::PedirRenderizacao() {
    // one wake-up on its way is enough: it renders whatever the status is by
    // then; it travels by name and carries nothing
    if (!shown_ || renderRequested_.exchange(true)) return;
    QMetaObject::invokeMethod(this, "RenderizarPedido", Qt::QueuedConnection);
}

void TfrmPrincipal::RenderizarPedido() {
    renderRequested_ = false;
    Renderizar();
}

void TfrmPrincipal::Renderizar() {
    const scale::ScaleStatus status = service_.Status();
    const bool ocupado = pendingWork_ > 0;
    RenderizarLampada(status);
    RenderizarBotoes(status, ocupado);
    // while a button's work is in hand the message says so, and its reading
    // shows once the work has ended, in the form the button gives it
    if (ocupado)
        Escrever(lbMensPesagem, busyNotice_);
    else
        RenderizarLeitura(status);
}

void TfrmPrincipal::RenderizarLampada(const scale::ScaleStatus& status) {
    switch (status.Lamp()) {
        case LampState::Connected:
            Escrever(lbConectada, QStringLiteral("Balança Conectada"));
            Shape1->SetCor(QColor(Qt::green));  // Qt::green is lime (#00ff00)
            break;
        case LampState::Waiting:
            Escrever(lbConectada, QStringLiteral("Porta aberta, aguardando leitura"));
            Shape1->SetCor(QColor(Qt::yellow));
            break;
        case LampState::NoAnswer:
            Escrever(lbConectada, QStringLiteral("Balança sem resposta"));
            Shape1->SetCor(QColor(255, 140, 0));  // orange
            break;
        case LampState::Disconnected:
            Escrever(lbConectada, QStringLiteral("Balança Desconectada"));
            Shape1->SetCor(QColor(Qt::red));
            break;
    }
}

void TfrmPrincipal::RenderizarBotoes(const scale::ScaleStatus& status, bool ocupado) {
    // the toolbar offers what the port's state allows: a port that would not
    // open is closed, and "Ativar" tries again
    const bool aberta = status.port == PortState::Open || status.port == PortState::CloseFailed;
    const bool nenhumaAtivacao = status.port == PortState::NotActivated;
    btnAtivar->setVisible(nenhumaAtivacao || !aberta);
    btnDesativar->setVisible(nenhumaAtivacao || aberta);
    // one reading or activation of a button at a time: the others wait for it
    btnAtivar->setEnabled(!ocupado && !btnAtivar->isHidden());
    btnDesativar->setEnabled(!ocupado && !btnDesativar->isHidden());
    btnPeso->setEnabled(!ocupado);
    // the settings are edited while the port is closed
    pnConfig->setEnabled(!aberta);
    HabilitarCampos(!aberta);
    btDetectar->setEnabled(!aberta && !ocupado);
}

void TfrmPrincipal::RenderizarLeitura(const scale::ScaleStatus& status) {
    const scale::ScaleReading& leitura = status.reading;
    QString peso = Q(PesoTresDecimais(leitura.peso));
    if (leitura.version != 0 && leitura.version == testWeight_.versaoLeitura) peso = testWeight_.texto;
    Escrever(sttPeso, peso);
    // a reading that is not the active scale's looks faded
    const bool atual = leitura.version == 0 || (!status.ReadingIsOld() && (leitura.byActiveScale || leitura.failed));
    sttPeso->setEnabled(atual);
    lbDataPesagem->setEnabled(atual);
    Escrever(lbDataPesagem, leitura.version == 0 ? QString() : Q("Data/Hora: " + DateTimeToStr(leitura.when)));
    Escrever(lbMensPesagem, MensagemDaLeitura(status));
}

}  // namespace qb::ui
