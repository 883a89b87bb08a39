#pragma once
// TfrmPrincipal: the program's main window. The configuration screen, the
// scale's activation and status, and the window's life in the tray. It owns
// the scale component, the weight endpoint, the tray icon and the hourly
// usage-report timer for the life of the program.
//
// Threads: InicializarBalanca and LerPeso run on any thread; whoever uses the
// scale holds ScaleMutex for the whole activation + reading. Controls are only
// read and changed on the UI thread, and no other thread ever waits for it:
// the UI thread publishes the scale parameters on screen whenever one changes
// (parametros_tela.h) and the scale's users read that copy; their changes of
// the screen are queued to the UI thread (mudancas_tela.h). The buttons' scale
// work runs on a thread of its own (app/job_queue.h), so the UI thread never
// waits for the scale either.
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/parametros_tela.h"
#include "web/scale_access.h"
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
class TJobQueue;
}
namespace qb::scale {
class TBalanca;
}

namespace qb::ui {

class IDialogs;
class TLampada;
class TMudancasTela;

// What the window needs from outside; every empty member takes the real thing.
struct TfrmPrincipalDeps {
    IDialogs* dialogs = nullptr;                             // message boxes
    IClock* clock = nullptr;                                 // dates, timer rule, scale pauses
    std::function<bool()> updateDataPendo;                   // the usage report
    std::function<std::vector<std::string>()> acharPortas;   // COM ports, then USB devices
    std::function<void(const std::string&)> abrirPasta;     // the desktop's "open"
    std::function<bool()> bandejaDisponivel;                 // the desktop has a notification area
    int portaServidor = web::kDefaultPort;                   // tests pass 0 (any free port)
};

class TfrmPrincipal : public QWidget, public web::IScaleAccess {
    Q_OBJECT

public:
    explicit TfrmPrincipal(TfrmPrincipalDeps deps = {});
    ~TfrmPrincipal() override;

    // Window creation. An error shows the error box and skips the remaining
    // steps; the window is then shown instead of starting hidden. True when
    // every step ran.
    bool FormCreate();
    // The orderly end: the endpoint stops (running requests finish) before the
    // scale is deactivated and released. Call on the UI thread, once. A
    // request still waiting for the scale then gets the communication-error
    // code instead of a new weighing, so the end takes at most one weighing.
    void Finalizar();

    // --- shared with the weight endpoint ---
    std::recursive_mutex& ScaleMutex() override { return FScaleMutex; }
    void InicializarBalanca(bool Ativar) override;
    double LerPeso() override;
    void AtualizarIDStore(const std::string& IDStore) override;

    // --- configuration screen ---
    void PreencherModelos();
    void BuscarPortas();
    void BuscarConfig();
    void ValidarConfiguracoes();  // raises EAbort after its message
    bool TimeOutValido();         // raises on a text that is no integer
    void ObrigarSalvar() { FSalvouConfiguracoes = false; }
    bool SalvouConfiguracoes() const { return FSalvouConfiguracoes; }
    void HabilitarCamposTela();
    void DesabilitarCamposTela();
    void ExibirOpcoesAvancadas();
    void EsconderOpcoesAvancadas();

    // --- activation and status ---
    void MostrarStatus();
    void Balanca1LePeso(double Peso, const std::string& Resposta);
    bool BalancaConectada() const { return FBalancaConectada; }
    // The scale parameters as last published from the screen.
    TParametrosTela ParametrosTela() const { return FTelaPublicada.Ler(); }
    // A button's scale work is queued or running, or its last steps on screen
    // have not run yet.
    bool TrabalhoDaBalancaEmCurso() const { return FTrabalhosPendentes > 0; }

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
    void lbOpcoesAvancadasClick();
    void edtTimeOutExit();
    void Abrir1Click();
    void MenuItem1Click();  // tray "Fechar"

    // Runs a handler the way the window system does: an error that escapes
    // it is shown in the error box; the silent abort shows nothing.
    void ExecutarTratador(const std::function<void()>& handler);

    scale::TBalanca& Balanca1() { return *FBalanca1; }
    web::TWeightServer& ServerEnviarPeso() { return *FServerEnviarPeso; }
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
    QToolButton* btnPeso = nullptr;
    // configuration tab
    QWidget* pnConfig = nullptr;
    QComboBox* cmbBalanca = nullptr;
    QComboBox* cmbPortaSerial = nullptr;
    QToolButton* btSearchPorts = nullptr;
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

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    void showEvent(QShowEvent* event) override;    // FormShow
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CriarControles();
    QWidget* CriarAbaInformacoes();
    QWidget* CriarAbaConfiguracoes();
    QWidget* CriarBarraInferior();
    void CriarBandeja();
    void LigarEventos();
    void AtualizarBotoesAtivacao(bool ativar);
    void MostrarStatus(bool conectada);
    void PublicarTela();
    // Runs work on the buttons' thread holding the scale, then depois on the
    // UI thread under the error box; an error of work skips depois and is
    // shown instead.
    void ExecutarComBalanca(std::function<void()> work, std::function<void()> depois);
    void ConfirmarFechar();
    void HabilitarCampos(bool habilitar);
    void AplicarAparenciaDeLink();
    void SalvarTela();
    IClock& Relogio() const;

    TfrmPrincipalDeps FDeps;
    std::unique_ptr<IDialogs> FDialogosProprios;
    IDialogs* FDialogs = nullptr;
    std::recursive_mutex FScaleMutex;
    TTelaPublicada FTelaPublicada;
    TMudancasTela* FMudancasTela = nullptr;
    std::unique_ptr<TJobQueue> FFilaDeTrabalho;
    std::atomic<int> FTrabalhosPendentes{0};
    std::atomic<bool> FEncerrando{false};
    // the endpoint is declared after the scale so that it is destroyed first
    std::unique_ptr<scale::TBalanca> FBalanca1;
    std::unique_ptr<web::TWeightServer> FServerEnviarPeso;
    std::atomic<bool> FBalancaConectada{false};
    bool FSalvouConfiguracoes = false;
    bool FBandejaDisponivel = false;
    bool FFinalizado = false;
};

}  // namespace qb::ui
