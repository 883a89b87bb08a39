#pragma once
// TfrmPrincipal: the program's main window. The configuration screen, the
// scale's activation and status, and the window's life in the tray. It owns
// the scale component, the weight endpoint, the tray icon and the hourly
// usage-report timer for the life of the program.
//
// Threads: the scale belongs to the weighing service (scale/weighing_service.h),
// which the start-up code makes and hands to the window and to the endpoint.
// The window never waits for the scale: its buttons submit jobs to the
// service, and the service's results come back as screen changes queued to
// the UI thread (mudancas_tela.h), which is woken for them only while the
// window is shown; a hidden window catches up when it is shown. The UI thread
// publishes the scale parameters on screen to the service whenever one
// changes, so no job ever asks the UI thread for a control.
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scale/scale_parameters.h"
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
class TLampada;
class TMudancasTela;

// What the window needs from outside; every empty member but the first two
// takes the real thing.
struct TfrmPrincipalDeps {
    scale::TWeighingService* servico = nullptr;  // required: the scale's owner
    web::TWeightServer* servidor = nullptr;      // required: the endpoint over the same service
    IDialogs* dialogs = nullptr;                             // message boxes
    IClock* clock = nullptr;                                 // dates, timer rule, scale pauses
    std::function<bool()> updateDataPendo;                   // the usage report
    std::function<std::vector<std::string>()> acharPortas;   // COM ports, then USB devices
    std::function<bool(const std::string&)> abrirPasta;     // the desktop's "open"; false when it failed
    std::function<bool()> bandejaDisponivel;                 // the desktop has a notification area
};

// What the status lamp says.
enum class TEstadoBalanca {
    Desconectada,  // closed, or the port could not be opened
    Aguardando,    // the port is open; no reading since
    Conectada,     // the last reading got an answer from the scale
    SemResposta,   // the last reading got nothing (-9)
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
    // The first half of the end, on the UI thread, never waiting: the window,
    // its boxes and the tray icon go away, the timers stop, and the service
    // takes no new work (queued weighings are answered -9).
    void EsconderParaFim();
    // The orderly end, blocking: EsconderParaFim, then the job in hand
    // finishes, the endpoint stops (its replies written) before the scale is
    // released. Safe on any thread once the UI thread no longer needs the
    // window; safe to call more than once.
    void Finalizar();
    // Ends the message loop with exit code 0 (UI thread; the end thread wakes
    // it by name once Finalizar has run).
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
    bool TimeOutValido();         // an integer from 0 to 20
    void ObrigarSalvar() { FSalvouConfiguracoes = false; }
    bool SalvouConfiguracoes() const { return FSalvouConfiguracoes; }
    void HabilitarCamposTela();
    void DesabilitarCamposTela();
    void ExibirOpcoesAvancadas();
    void EsconderOpcoesAvancadas();

    // --- activation and status ---
    void MostrarStatus();
    // The reading handler, on the service's worker: logs, and queues the
    // labels' new texts.
    void Balanca1LePeso(double Peso, const std::string& Resposta);
    bool BalancaConectada() const { return FBalancaConectada; }
    TEstadoBalanca EstadoBalanca() const { return FEstado; }
    // The scale parameters as last published from the screen.
    scale::TScaleParameters ParametrosTela() const { return FServico.Parameters(); }
    // A button's scale work is queued or running, or its last steps on screen
    // have not run yet.
    bool TrabalhoDaBalancaEmCurso() const { return FTrabalhosPendentes > 0; }
    // Applies the screen changes queued by the service's worker (UI thread).
    void AplicarMudancas();

    // --- life cycle and tray ---
    void EsconderAplicacao();
    void MostrarAplicacao();
    void TimerPendoTimer();
    bool BandejaDisponivel() const { return FBandejaDisponivel; }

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

    scale::TBalanca& Balanca1();
    scale::TWeighingService& Servico() { return FServico; }
    web::TWeightServer& ServerEnviarPeso() { return FServidor; }
    IDialogs& Dialogos() { return *FDialogs; }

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
    TLampada* Shape1 = nullptr;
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
    void AtualizarBotoesAtivacao(bool ativar);
    void MostrarStatus(TEstadoBalanca estado);
    void PublicarTela();
    // On the worker: what an activation or a reading means for the screen.
    void AoAtivar(const scale::TActivationResult& resultado);
    void AoLer(const scale::TReadingEvent& leitura);
    // Runs work on the service's worker, then depois on the UI thread under
    // the error box; an error of work skips depois and is shown instead.
    // While it runs, the scale buttons are off and the message says so.
    void ExecutarComBalanca(const QString& aviso, std::function<void()> work, std::function<void()> depois);
    void AplicarOcupado();
    void ConfirmarFechar();
    void HabilitarCampos(bool habilitar);
    void AplicarAparenciaDeLink();
    void SalvarTela();
    bool IniciarServidor(bool mostrarErro);
    void MostrarServidorFora(const std::string& motivo);
    std::string TextoDoBalao() const;
    IClock& Relogio() const;

    TfrmPrincipalDeps FDeps;
    scale::TWeighingService& FServico;
    web::TWeightServer& FServidor;
    std::unique_ptr<IDialogs> FDialogosProprios;
    IDialogs* FDialogs = nullptr;
    TMudancasTela* FMudancasTela = nullptr;
    std::atomic<int> FTrabalhosPendentes{0};
    QString FAvisoOcupado;
    QString FMensagemLeitura;  // the last reading's message, back once a notice goes
    std::atomic<bool> FEncerrando{false};
    std::atomic<bool> FBalancaConectada{false};
    TEstadoBalanca FEstado = TEstadoBalanca::Desconectada;
    bool FSalvouConfiguracoes = false;
    bool FBandejaDisponivel = false;
    bool FFinalizado = false;
};

}  // namespace qb::ui
