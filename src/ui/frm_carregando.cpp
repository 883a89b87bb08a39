#include "ui/frm_carregando.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "app/log.h"

namespace qb::ui {
namespace {

constexpr int kLargura = 249;
constexpr int kAltura = 106;
constexpr int kTempoErroMs = 6000;
// How long a newly shown window may take to be mapped by the window manager.
constexpr int kEsperaExposicaoMs = 2000;
const QColor kCinza(102, 102, 102);

class PrimaryScreen final : public IScreenGeometry {
public:
    QRect Screen() const override {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s != nullptr ? s->geometry() : QRect();
    }
    QRect WorkArea() const override {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s != nullptr ? s->availableGeometry() : QRect();
    }
};

IScreenGeometry* gScreenOverride = nullptr;
ErrorBoxHook gErrorBoxHook;

// A label that reports clicks. Mouse events never reach a disabled widget,
// so a disabled window ignores clicks on its message by itself.
class ClickableLabel final : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (onClick && rect().contains(event->position().toPoint())) onClick();
    }
};

// A picture drawn as it is: a disabled window does not grey it out.
class Picture final : public QWidget {
public:
    Picture(QPixmap pixmap, QWidget* parent) : QWidget(parent), pixmap_(std::move(pixmap)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QSize s = pixmap_.deviceIndependentSize().toSize();
        painter.drawPixmap((width() - s.width()) / 2, (height() - s.height()) / 2, pixmap_);
    }

private:
    QPixmap pixmap_;
};

// The program's picture: a blue capital B on a transparent ground.
QPixmap IconeB() {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    font.setPixelSize(42);
    painter.setFont(font);
    painter.setPen(QColor(0, 94, 184));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("B"));
    return pixmap;
}

void SetCorMensagem(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

IScreenGeometry& PrimaryScreenGeometry() {
    static PrimaryScreen screen;
    return gScreenOverride != nullptr ? *gScreenOverride : screen;
}

void SetScreenGeometryForTesting(IScreenGeometry* geometry) { gScreenOverride = geometry; }
void SetErrorBoxHookForTesting(ErrorBoxHook hook) { gErrorBoxHook = std::move(hook); }

QPoint PosicaoDaJanela(TPosicaoForm aPosicaoForm, const QRect& screen, const QRect& workArea, const QSize& size) {
    if (aPosicaoForm == pfBandejaWindows) return {screen.width() - size.width(), workArea.height() - size.height()};
    return {screen.x() + (screen.width() - size.width()) / 2, screen.y() + (screen.height() - size.height()) / 2};
}

TfrmCarregando::TfrmCarregando(QWidget* AOwner, TPosicaoForm aPosicaoForm, bool aStayOnTOp)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint), FPosicaoForm(aPosicaoForm), FStayOnTOp(aStayOnTOp) {
    // A tool window has no taskbar button of its own.
    if (FStayOnTOp) {
        setWindowFlag(Qt::WindowStaysOnTopHint);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    setAttribute(Qt::WA_DeleteOnClose);
    FormCreate();
    closeTimer_->stop();
    FMensagemErro.clear();
}

NoticesOnScreen& NoticesOnScreen::Instance() {
    static NoticesOnScreen* instancia = new NoticesOnScreen;
    return *instancia;
}

void NoticesOnScreen::Add(int delta) {
    const bool antes = Any();
    count_ += delta;
    if (Any() != antes) emit Changed(Any());
}

TfrmCarregando::~TfrmCarregando() {
    // a window freed while shown gets no hide event of its own
    if (counted_) NoticesOnScreen::Instance().Add(-1);
}

void TfrmCarregando::FormCreate() {
    setWindowTitle(QStringLiteral("QuembaPrinter - Notificação"));
    setFixedSize(kLargura, kAltura);
    setWindowOpacity(250.0 / 255.0);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, kLargura, kAltura);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Panel1->setStyleSheet(QStringLiteral("QFrame { border: 1px solid rgb(204, 204, 204); }"));

    auto* label = new ClickableLabel(QStringLiteral("Aguarde ..."), this);
    label->onClick = [this] { lbMensagemClick(); };
    lbMensagem = label;
    lbMensagem->setGeometry(77, 12, 162, 65);
    lbMensagem->setAlignment(Qt::AlignCenter);
    lbMensagem->setWordWrap(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    font.setPixelSize(13);
    lbMensagem->setFont(font);
    SetCorMensagem(lbMensagem, kCinza);

    barraProgresso = new QProgressBar(this);
    barraProgresso->setGeometry(79, 82, 155, 12);
    barraProgresso->setTextVisible(false);
    barraProgresso->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid rgb(204, 204, 204); background: white; }"
                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                       " stop:0 rgb(102, 102, 102), stop:1 rgb(229, 229, 229)); }"));
    // A maximum of 0 would turn Qt's bar into a busy indicator: the real
    // maximum is kept here, the bar's own range never falls below 0..1.
    barraProgresso->setRange(0, 1);
    barraProgresso->setValue(0);
    maximum_ = 0;

    Image1 = new Picture(IconeB(), this);
    Image1->setGeometry(-1, 12, 72, 72);

    closeTimer_ = new QTimer(this);
    closeTimer_->setSingleShot(false);
    connect(closeTimer_, &QTimer::timeout, this, &TfrmCarregando::TimerCloseTimer);
}

bool TfrmCarregando::Show() {
    if (isVisible()) return true;
    show();
    if (!FStayOnTOp) {
        raise();
        activateWindow();
    }
    return EsperarExposicao();
}

// A window manager maps a new window some time after show(): until the
// window system reports it exposed, painting draws nothing on the screen.
// The update check that follows may hold this thread, so the first picture
// must be on the screen before Show returns.
// The events processed meanwhile may free this window (the update's thread
// hands its last change, the window's end, to this thread at any time): false
// then, and the caller must not touch it again.
bool TfrmCarregando::EsperarExposicao() {
    QPointer<TfrmCarregando> self(this);
    QElapsedTimer decorrido;
    decorrido.start();
    const auto exposta = [this] { return windowHandle() != nullptr && windowHandle()->isExposed(); };
    while (!exposta() && decorrido.elapsed() < kEsperaExposicaoMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!self) return false;
        if (!exposta()) QThread::msleep(5);
    }
    if (exposta()) repaint();
    return true;
}

void TfrmCarregando::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
    if (!counted_) {
        counted_ = true;
        NoticesOnScreen::Instance().Add(1);
    }
}

void TfrmCarregando::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (counted_) {
        counted_ = false;
        NoticesOnScreen::Instance().Add(-1);
    }
}

void TfrmCarregando::FormShow() {
    const IScreenGeometry& screen = PrimaryScreenGeometry();
    move(PosicaoDaJanela(FPosicaoForm, screen.Screen(), screen.WorkArea(), size()));
    // A progress display on top of everything must not catch clicks or keys
    // meant for the window below.
    if (FStayOnTOp && FMensagemErro.trimmed().isEmpty()) setEnabled(false);
}

void TfrmCarregando::Inicializa(const QString& aMensagem, int aMaximo) {
    if (!aMensagem.isEmpty()) lbMensagem->setText(aMensagem);
    maximum_ = aMaximo;
    barraProgresso->setRange(0, std::max(aMaximo, 1));
    SetPosition(0);
    barraProgresso->setVisible(true);
    Show();
}

void TfrmCarregando::SetPosition(int position) {
    position_ = std::clamp(position, 0, std::max(maximum_, 0));
    barraProgresso->setValue(position_);
}

void TfrmCarregando::RepaintProgress() {
    barraProgresso->repaint();
    lbMensagem->repaint();
}

void TfrmCarregando::Avanca(int aIncremento) {
    SetPosition(position_ + aIncremento);
    RepaintProgress();
}

void TfrmCarregando::ExibeMensagem(const QString& aMensagem, bool /*aForce*/) {
    lbMensagem->setText(aMensagem);
    if (maximum_ == 0) barraProgresso->setVisible(false);
    if (!isVisible() && !Show()) return;
    // Painted at once when the window is on the screen; otherwise as soon as
    // the window system exposes it, through the event loop.
    if (windowHandle() != nullptr && windowHandle()->isExposed())
        repaint();
    else
        update();
}

void TfrmCarregando::ExibeMensagemErro(const QString& aMensagemErro, const QString& aDetalhesErro) {
    SetCorMensagem(lbMensagem, QColor(255, 0, 0));
    closeTimer_->setInterval(kTempoErroMs);
    closeTimer_->start();
    FMensagemErro = aDetalhesErro;
    ExibeMensagem(aMensagemErro, true);
}

QPointer<TfrmCarregando> TfrmCarregando::ExibeErro(const QString& aMensagemErro, const QString& aDetalhesErro,
                                                   TPosicaoForm aPosicaoForm) {
    QPointer<TfrmCarregando> form;
    try {
        form = new TfrmCarregando(nullptr, aPosicaoForm, true);
        TLogTxt::Log(("Exception (TfrmCarregando.ExibeErro). " + aMensagemErro + " == " + aDetalhesErro).toStdString(),
                     lmApplicationError);
        form->ExibeMensagemErro(aMensagemErro, aDetalhesErro);
    } catch (...) {
        // An error display must never become an error itself.
    }
    return form;
}

void TfrmCarregando::lbMensagemClick() {
    if (FMensagemErro.trimmed().isEmpty()) return;
    // The close timer may fire while the box is open and free the window.
    QPointer<TfrmCarregando> self(this);
    const QString detalhes = FMensagemErro;
    if (gErrorBoxHook) {
        gErrorBoxHook(this, QStringLiteral("Erro"), detalhes);
    } else {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), detalhes, QMessageBox::Ok);
        box.exec();
    }
    if (!self) return;
    closeTimer_->stop();
    Fechar();
}

void TfrmCarregando::TimerCloseTimer() { Fechar(); }

void TfrmCarregando::Fechar() {
    closing_ = true;
    close();
}

void TfrmCarregando::closeEvent(QCloseEvent* event) {
    // Alt+F4 and the window manager's close do not close a notification.
    if (!closing_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmCarregando::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4) {
        event->accept();  // swallowed, whatever the modifiers
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmCarregando::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) raise();
}

}  // namespace qb::ui
