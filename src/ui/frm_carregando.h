#pragma once
// The small borderless notification window: a message beside the program's
// picture, an optional progress bar, and a self-closing error display.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace qb::ui {

enum class TPosicaoForm { pfCentro, pfBandejaWindows };
using enum TPosicaoForm;

// Where the window may go; the real one asks the primary screen, tests give
// fixed rectangles.
class IScreenGeometry {
public:
    virtual ~IScreenGeometry() = default;
    virtual QRect Screen() const = 0;    // the whole screen
    virtual QRect WorkArea() const = 0;  // the screen less the taskbar
};
IScreenGeometry& PrimaryScreenGeometry();
// nullptr restores the primary screen.
void SetScreenGeometryForTesting(IScreenGeometry* geometry);

// Top-left corner of a window of the given size for a placement:
// centred on the screen, or bottom-right at (screen width − width,
// work-area height − height).
QPoint PosicaoDaJanela(TPosicaoForm aPosicaoForm, const QRect& screen, const QRect& workArea, const QSize& size);

// The box a click on an error shows; tests answer it instead of a person.
using ErrorBoxHook = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
void SetErrorBoxHookForTesting(ErrorBoxHook hook);  // empty: the real message box

// Whether a notification window is on the screen, and when that changes.
// The tray's balloons wait for it: a balloon would cover the window's corner.
class NoticesOnScreen : public QObject {
    Q_OBJECT
public:
    static NoticesOnScreen& Instance();
    bool Any() const { return count_ > 0; }

signals:
    void Changed(bool any);

private:
    friend class TfrmCarregando;
    void Add(int delta);
    int count_ = 0;
};

class TfrmCarregando : public QWidget {
    Q_OBJECT
public:
    TfrmCarregando(QWidget* AOwner, TPosicaoForm aPosicaoForm, bool aStayOnTOp);
    ~TfrmCarregando() override;

    // false when the window was freed while it waited to be on the screen
    bool Show();
    void Inicializa(const QString& aMensagem, int aMaximo);
    void Avanca(int aIncremento);
    void ExibeMensagem(const QString& aMensagem, bool aForce = true);
    void ExibeMensagemErro(const QString& aMensagemErro, const QString& aDetalhesErro);
    // A free-standing error display that logs the error, closes itself after
    // 6 s and shows the details when its message is clicked. Never raises.
    static QPointer<TfrmCarregando> ExibeErro(const QString& aMensagemErro, const QString& aDetalhesErro,
                                              TPosicaoForm aPosicaoForm);

    // The progress bar's position, kept within 0..maximum.
    int Position() const { return position_; }
    void SetPosition(int position);
    int Maximum() const { return maximum_; }
    void SetBarVisible(bool visible) { barraProgresso->setVisible(visible); }
    void RepaintProgress();

    // Test seams: the window's parts, read by the tests only.
    QLabel* Mensagem() const { return lbMensagem; }
    QProgressBar* Barra() const { return barraProgresso; }
    QTimer* TimerClose() const { return closeTimer_; }

public slots:
    void TimerCloseTimer();
    void lbMensagemClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool EsperarExposicao();
    void Fechar();

    TPosicaoForm FPosicaoForm;
    bool FStayOnTOp;
    QString FMensagemErro;
    int position_ = 0;
    int maximum_ = 0;
    bool closing_ = false;  // only the timer and the click close the window
    bool counted_ = false;  // counted in NoticesOnScreen

    QLabel* lbMensagem = nullptr;
    QProgressBar* barraProgresso = nullptr;
    QWidget* Image1 = nullptr;
    QTimer* closeTimer_ = nullptr;
};

}  // namespace qb::ui
