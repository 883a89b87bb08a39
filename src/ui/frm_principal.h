#pragma once
// TfrmPrincipal: the program's main window. The configuration screen, the
// scale's activation and status, and the window's life in the tray. It shows
// the weighing service and the weight endpoint that the start-up code made,
// and owns the tray icon and the hourly usage-report timer.
//
// Threads: the scale belongs to the weighing service (scale/weighing_service.h),
// which the start-up code makes, hands to the window and to the endpoint, and
// ends. The window never waits for the scale: its buttons submit jobs to the
// service, each job posts one completion back to the UI thread, and the
// screen is rendered from the status the service publishes (Renderizar),
// at most once per render interval while the window is shown and never
// while it is hidden; a hidden window renders when it is shown. The UI thread publishes the scale
// parameters on screen to the service whenever one changes, so no job ever
// asks the UI thread for a control.
#include <QHash>
#include <QSize>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scale/scale_parameters.h"
#include "scale/scale_status.h"
#include "scale/weighing_service.h"
#include "web/weight_server.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolButton;

namespace qb {
class IClock;
}
namespace qb::scale {
class TBalanca;
}
namespace qb::scale::detection {
struct DetectionResult;
}

namespace qb::ui {

class IDialogs;
class LampWidget;
class ScreenChanges;

// What the window needs from outside; every empty member but the first two
// takes the real thing.
struct TfrmPrincipalDeps {
    scale::WeighingService* servico = nullptr;              // required: the scale's owner
    web::WeightServer* servidor = nullptr;                  // required: the endpoint over the same service
    IDialogs* dialogs = nullptr;                            // message boxes
    IClock* clock = nullptr;                                // dates, timer rule, scale pauses
    std::function<bool()> updateDataPendo;                  // the usage report
    std::function<std::vector<std::string>()> acharPortas;  // COM ports, then USB devices
    std::function<bool(const std::string&)> abrirPasta;     // the desktop's "open"; false when it failed
    std::function<bool()> bandejaDisponivel;                // the desktop has a notification area
};

// The box at the end of a detection: what was found (and what each model of
// an ambiguous finding reads), or "Nenhuma balança encontrada na porta X"
// with what was tried.
std::string TextoResultadoDeteccao(const scale::detection::DetectionResult& resultado, const std::string& porta);

class TfrmPrincipal : public QWidget {
    Q_OBJECT

public:
    explicit TfrmPrincipal(TfrmPrincipalDeps deps = {});
    ~TfrmPrincipal() override;

    // Window creation. An error shows the error box and skips the remaining
    // steps; the window is then shown instead of starting hidden. True when
    // every step ran.
    bool FormCreate();
    // The window's part of the end, on the UI thread, never waiting: the
    // window, its boxes and the tray icon go away, the timers stop, and the
    // service takes no new work (queued weighings are answered -9). The
    // service and the endpoint are ended by the code that made them, before
    // the window is destroyed.
    void EsconderParaFim();
    // Ends the message loop with exit code 0 (UI thread; the end thread wakes
    // it by name once the service and the endpoint have ended).
    Q_INVOKABLE void EncerrarLaco();

    // --- the two shared operations: forwards to the weighing service, for
    // use inside its jobs (on its worker) ---
    void InicializarBalanca(bool Ativar);
    double LerPeso();
    void AtualizarIDStore(const std::string& IDStore);

    // --- configuration screen ---
    void PreencherModelos();
    void BuscarPortas();
    void BuscarConfig();
    void ValidarConfiguracoes();  // raises EAbort after its message
    void ObrigarSalvar() { FSalvouConfiguracoes = false; }
    void ExibirOpcoesAvancadas();
    void EsconderOpcoesAvancadas();

    // --- activation and status ---
    // Sets lamp, labels, toolbar and field enabling from the service's status
    // and the window's own busy state (frm_principal_status.cpp). UI thread;
    // running it again, late or inside a nested loop changes nothing more.
    Q_INVOKABLE void Renderizar();
    // The reading handler, on the service's worker: writes the reading's log
    // line; the screen follows from the status.
    void Balanca1LePeso(double Peso, const std::string& Resposta);

    // Publications closer together than this share one render.
    static constexpr int kIntervaloRenderizacaoMs = 250;

    // --- life cycle and tray ---
    void EsconderAplicacao();
    void MostrarAplicacao();
    // The tray's balloon, while the icon shows; aviso: with the warning icon.
    void MostrarBalao(const std::string& texto, bool aviso);
    void TimerPendoTimer();

    // --- handlers (the buttons' and menu's signals run them under the error box) ---
    void btnAtivarClick();
    void btnDesativarClick();
    void btnPesoClick();
    void ToolButton1Click();  // "Salvar"
    void ToolButton8Click();  // "Fechar" (without a tray: asks and ends the program)
    void btnLogsClick();
    void btSearchPortsClick();
    // "Detectar": finds the scale's model and line settings on the port in
    // the port box (frm_principal_deteccao.cpp)
    void btDetectarClick();
    void lbOpcoesAvancadasClick();
    void edtTimeOutExit();
    void Abrir1Click();
    void MenuItem1Click();  // tray "Fechar"

    // Runs a handler the way the window system does: an error that escapes
    // it is shown in the error box; the silent abort shows nothing.
    void ExecutarTratador(const std::function<void()>& handler);

    // --- test seams: what the window holds and did, read by the tests only;
    // nothing in the program calls these ---
    bool SalvouConfiguracoes() const { return FSalvouConfiguracoes; }
    // The fields' enabling by hand (the render sets it from the status).
    void HabilitarCamposTela();
    void DesabilitarCamposTela();
    // The last activation left the port open.
    bool BalancaConectada() const;
    // The scale parameters as last published from the screen.
    scale::ScaleParameters ParametrosTela() const { return service_.Parameters(); }
    // A button's scale work is queued or running, or its last steps on screen
    // have not run yet.
    bool TrabalhoDaBalancaEmCurso() const { return pendingWork_ > 0; }
    // What the render path did, for its tests: renders made for the
    // service's publications, and how often each label's text was set.
    struct RenderCounts {
        int publicationRenders = 0;
        QHash<const QLabel*, int> labelWrites;
    };
    const RenderCounts& ContagemRenderizacao() const { return renderCounts_; }
    // A publication is waiting for its render (a wake-up on its way, or the
    // end of the render interval).
    bool RenderizacaoPendente() const { return wakePending_ || renderOwed_; }
    // The text of the last balloon shown.
    const std::string& UltimoBalao() const { return lastBalloon_; }
    bool BandejaDisponivel() const { return trayAvailable_; }
    scale::TBalanca& Balanca1();
    scale::WeighingService& Servico() { return service_; }
    web::WeightServer& ServerEnviarPeso() { return server_; }

signals:
    // The user confirmed "Fechar": the message loop should end.
    void FimSolicitado();

public:
    // Controls, named as on the form.
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabInfo = nullptr;
    QWidget* TabConfBalanca = nullptr;
    // status tab
    QGroupBox* GroupBox1 = nullptr;
    QLabel* lbConectada = nullptr;
    LampWidget* Shape1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* sttPeso = nullptr;
    QLabel* lbDataPesagem = nullptr;
    QLabel* lbMensPesagem = nullptr;
    QLabel* lbServidor = nullptr;  // the endpoint's trouble, shown only while it is down
    QToolButton* btnPeso = nullptr;
    // configuration tab
    QWidget* pnConfig = nullptr;
    QComboBox* cmbBalanca = nullptr;
    QComboBox* cmbPortaSerial = nullptr;
    QToolButton* btSearchPorts = nullptr;
    QToolButton* btDetectar = nullptr;  // "Detectar": only while the scale is not active
    QLabel* lbOpcoesAvancadas = nullptr;
    QWidget* pnlConfigAvancada = nullptr;
    QComboBox* cmbHandShaking = nullptr;
    QComboBox* cmbParity = nullptr;
    QComboBox* cmbStopBits = nullptr;
    QComboBox* cmbDataBits = nullptr;
    QComboBox* cmbBaudRate = nullptr;
    QLineEdit* edtTimeOut = nullptr;
    QCheckBox* chkGravarLog = nullptr;
    // toolbars
    QToolButton* btnAtivar = nullptr;
    QToolButton* btnDesativar = nullptr;
    QToolButton* btnLogs = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton8 = nullptr;
    // tray and timer
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* PopupMenuTrayIcon = nullptr;
    QAction* Abrir1 = nullptr;
    QAction* MenuItem1 = nullptr;
    QTimer* TimerPendo = nullptr;
    QTimer* TimerServidor = nullptr;  // tries the endpoint again while it is down

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    void showEvent(QShowEvent* event) override;    // FormShow
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CriarControles();
    QWidget* CriarAbaInformacoes();
    QWidget* CriarAbaConfiguracoes();
    QWidget* CriarBarraInferior();
    void CriarBandeja();
    void LigarEventos();
    void PublicarTela();
    // On the worker, after each change of the service's status: wakes the UI
    // thread while the window is shown, unless a wake-up or a render at the
    // end of the interval is already due. Touches no Qt object.
    void PedirRenderizacao();
    // UI thread: the wake-up. Renders at once after a quiet interval, or
    // leaves the render to the end of the interval under way.
    Q_INVOKABLE void RenderizarPedido();
    void FimDoIntervaloDeRenderizacao();
    void RenderizarPublicacao();
    void Escrever(QLabel* rotulo, const QString& texto);
    // The labels a reading changes paint their own background, in the colour
    // behind them (at the first show, once the style has laid them out).
    void TornarRotulosOpacos();
    // On a layout request of the tab control: whether its size hints changed
    // since the last request it handled.
    bool TamanhoDasAbasMudou();
    void RenderizarLampada(const scale::ScaleStatus& status);
    void RenderizarBotoes(const scale::ScaleStatus& status, bool ocupado);
    void RenderizarLeitura(const scale::ScaleStatus& status);
    // Runs work on the service's worker, then posts depois to the UI thread,
    // where it runs under the error box and the screen is rendered; an error
    // of work skips depois and is shown instead. While it runs, the scale
    // buttons are off and the message says so.
    void ExecutarComBalanca(const QString& aviso, std::function<void()> work, std::function<void()> depois);
    // The first activation, at creation: a port that would not open is told
    // in the tray's balloon as well as on the status tab.
    void AtivarAoCriar();
    void ConfirmarFechar();
    void HabilitarCampos(bool habilitar);
    void AplicarAparenciaDeLink();
    void SalvarTela();
    bool IniciarServidor(bool mostrarErro);
    void MostrarServidorFora(const std::string& motivo);
    std::string TextoDoBalao() const;
    IClock& Relogio() const;

    TfrmPrincipalDeps deps_;
    scale::WeighingService& service_;
    web::WeightServer& server_;
    std::unique_ptr<IDialogs> ownDialogs_;
    IDialogs* dialogs_ = nullptr;
    ScreenChanges* screenChanges_ = nullptr;  // completions and detection progress, posted
    std::atomic<int> pendingWork_{0};
    QString busyNotice_;
    // "Testar Peso" shows its reading in the general format: kept while that
    // reading is the last one
    struct TestWeight {
        std::uint64_t versaoLeitura = 0;
        QString texto;
    } testWeight_;
    std::atomic<bool> shown_{false};
    // set by the worker when it wakes the UI thread; cleared by the UI thread
    // when it renders, so the worker wakes it at most once per render
    std::atomic<bool> wakePending_{false};
    QTimer* renderInterval_ = nullptr;  // single shot: the render interval under way
    bool renderOwed_ = false;           // a publication came within the interval
    bool opaqueLabels_ = false;
    struct TabsHint {
        QSize sizeHint, minimumSizeHint;
    } tabsHint_;
    RenderCounts renderCounts_;
    std::atomic<bool> ending_{false};
    bool FSalvouConfiguracoes = false;
    bool trayAvailable_ = false;
    std::string lastBalloon_;
};

}  // namespace qb::ui
