// The status tab, the toolbar and the fields, rendered from one state: the
// weighing service's published status (what the scale last did) and the
// window's own busy state (a button's work in hand). Renderizar sets every
// control from those two alone, so running it twice, late or inside a box's
// nested loop leaves the screen as one run would.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QMetaObject>
#include <QTimer>
#include <QToolButton>

#include <vector>

#include "app/format.h"
#include "ui/frm_principal.h"
#include "ui/lampada.h"
#include "ui/screen_text.h"

namespace qb::ui {

namespace {

using scale::LampState;
using scale::PortState;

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

// The colour the window shows behind the widget: the window's background and
// what each widget above the widget paints there (the tab's frame, the group
// box), without the widget itself and its siblings.
QColor CorAtras(QWidget* widget) {
    QWidget* janela = widget->window();
    const QPoint ponto = widget->mapTo(janela, QPoint(0, 0));
    std::vector<QWidget*> acima;
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget())
        acima.insert(acima.begin(), w);
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    QPainter pintor(&pixel);
    // the window fills its background; a widget inside it fills its own only
    // when it is made to (without the flag, not as if it were a window)
    for (QWidget* w : acima)
        w->render(&pintor, QPoint(0, 0), QRegion(QRect(w->mapFrom(janela, ponto), QSize(1, 1))),
                  w->isWindow() ? QWidget::RenderFlags(QWidget::DrawWindowBackground) : QWidget::RenderFlags());
    pintor.end();
    return pixel.pixelColor(0, 0);
}

}  // namespace

void TfrmPrincipal::TornarRotulosOpacos() {
    // a transparent label has the widgets under it (the tab's frame, the
    // group box and its frame image) repainted with it at every reading; an
    // opaque one in the same colour repaints alone
    for (QLabel* rotulo : {lbConectada, sttPeso, lbDataPesagem, lbMensPesagem}) {
        QPalette paleta = rotulo->palette();
        paleta.setColor(QPalette::Window, CorAtras(rotulo));
        rotulo->setPalette(paleta);
        rotulo->setAutoFillBackground(true);
    }
}

bool TfrmPrincipal::TamanhoDasAbasMudou() {
    // A label's new text asks every layout above it to look again, up to the
    // tab control, which then repaints all of itself (its frame and every
    // page's widgets) even when no size changed. It is let through only when
    // the tabs' size hints did change.
    const QSize dica = PageControl1->sizeHint();
    const QSize minima = PageControl1->minimumSizeHint();
    if (dica == tabsHint_.sizeHint && minima == tabsHint_.minimumSizeHint) return false;
    tabsHint_ = {dica, minima};
    return true;
}

void TfrmPrincipal::PedirRenderizacao() {
    // one wake-up on its way, or a render owed at the end of the interval, is
    // enough: it renders whatever the status is by then; the wake-up travels
    // by name and carries nothing
    if (!shown_ || wakePending_.exchange(true)) return;
    QMetaObject::invokeMethod(this, "RenderizarPedido", Qt::QueuedConnection);
}

void TfrmPrincipal::RenderizarPedido() {
    if (renderInterval_ == nullptr) {
        renderInterval_ = new QTimer(this);
        renderInterval_->setSingleShot(true);
        renderInterval_->setInterval(kIntervaloRenderizacaoMs);
        connect(renderInterval_, &QTimer::timeout, this, [this] { FimDoIntervaloDeRenderizacao(); });
    }
    // within an interval the worker stays quiet (the wake-up stays pending)
    // and the interval's end renders what came meanwhile
    if (renderInterval_->isActive()) {
        renderOwed_ = true;
        return;
    }
    RenderizarPublicacao();
}

void TfrmPrincipal::FimDoIntervaloDeRenderizacao() {
    if (!renderOwed_) return;  // a quiet interval: the next publication renders at once
    RenderizarPublicacao();
}

void TfrmPrincipal::RenderizarPublicacao() {
    renderOwed_ = false;
    // cleared before the status is read: a change published after the read
    // wakes the UI thread again
    wakePending_ = false;
    // hidden meanwhile: showEvent renders
    if (!shown_) return;
    ++renderCounts_.publicationRenders;
    Renderizar();
    renderInterval_->start();
}

void TfrmPrincipal::Escrever(QLabel* rotulo, const QString& texto) {
    // a render that finds the screen right writes nothing
    if (rotulo->text() == texto) return;
    rotulo->setText(texto);
    ++renderCounts_.labelWrites[rotulo];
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
