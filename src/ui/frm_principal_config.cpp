// The configuration screen: model and port lists, settings to screen and
// back, the checks before a user-started activation, the time-out rules.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>

#include "base/errors.h"
#include "app/log.h"
#include "app/sessao.h"
#include "scale/balanca_modelo.h"
#include "ui/dialogs.h"
#include "ui/frm_principal.h"
#include "ui/screen_text.h"

namespace qb::ui {

namespace {

const char* const kTimeOutMaximo = "TimeOut não pode ser maior do que 20seg.";
const char* const kTimeOutInvalido = "Informe o tempo de espera, de 0 a 20 segundos";

// What is wrong with the time-out typed, or nullptr when it can be used: an
// empty or unusable text gets words, not the conversion's error.
const char* ProblemaDoTimeOut(const std::string& texto) {
    const auto timeOut = TextoParaInteiro(texto);
    if (timeOut && *timeOut > 20) return kTimeOutMaximo;
    if (!timeOut || *timeOut < 0) return kTimeOutInvalido;
    return nullptr;
}
const char* const kSalveAntes = "Salve as configurações antes de ativar a balança";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A saved text selects its entry regardless of case; an empty text selects
// the first empty entry; a text found nowhere leaves the list unselected.
void SelecionarTexto(QComboBox* lista, const std::string& texto) {
    const QString procurado = Q(texto);
    int posicao = -1;
    for (int i = 0; i < lista->count() && posicao < 0; ++i) {
        const QString item = lista->itemText(i);
        if (procurado.isEmpty() ? item.isEmpty() : item.compare(procurado, Qt::CaseInsensitive) == 0) posicao = i;
    }
    lista->setCurrentIndex(posicao);
}

}  // namespace

void TfrmPrincipal::PreencherModelos() {
    cmbBalanca->clear();
    for (std::string_view nome : scale::kModelNames) cmbBalanca->addItem(QString::fromUtf8(nome.data(), nome.size()));
}

void TfrmPrincipal::BuscarPortas() {
    const std::vector<std::string> portas = deps_.acharPortas();
    // refreshing the entries is no change of the setting: the text stays
    const QSignalBlocker bloqueio(cmbPortaSerial);
    const QString texto = cmbPortaSerial->currentText();
    cmbPortaSerial->clear();
    int largura = 0;
    for (const std::string& porta : portas) {
        cmbPortaSerial->addItem(Q(porta));
        largura = std::max(largura, cmbPortaSerial->view()->fontMetrics().horizontalAdvance(Q(porta)));
    }
    // the popup grows past the box for a long name; its margins and a scroll bar
    cmbPortaSerial->view()->setMinimumWidth(largura + 40);
    cmbPortaSerial->setCurrentIndex(-1);
    cmbPortaSerial->setEditText(texto);
    PublicarTela();
}

void TfrmPrincipal::PublicarTela() {
    service_.Publish(scale::ScaleParameters{cmbBalanca->currentIndex(), cmbHandShaking->currentIndex(),
                                            cmbParity->currentIndex(), cmbStopBits->currentIndex(),
                                            S(cmbDataBits->currentText()), S(cmbBaudRate->currentText()),
                                            S(cmbPortaSerial->currentText()), S(edtTimeOut->text())});
}

void TfrmPrincipal::btSearchPortsClick() { BuscarPortas(); }

void TfrmPrincipal::BuscarConfig() {
    TLogTxt::Log("QuembaBalanca TfrmPrincipal.BuscarConfig - Buscando Configuração", lmApplicationDebug);
    TSessao copia;
    {
        std::lock_guard lock(SessaoLock());
        copia = Sessao;
    }
    SelecionarTexto(cmbBalanca, copia.ModeloBalanca);
    SelecionarTexto(cmbHandShaking, copia.HandShakeBalanca);
    SelecionarTexto(cmbParity, copia.ParityBalanca);
    SelecionarTexto(cmbStopBits, copia.StopBitsBalanca);
    SelecionarTexto(cmbDataBits, copia.DataBitsBalanca);
    SelecionarTexto(cmbBaudRate, copia.BaudRateBalanca);
    cmbPortaSerial->setEditText(Q(copia.PortaSerialBalanca));
    chkGravarLog->setChecked(copia.GravaLogsExecucao);
    edtTimeOut->setText(QString::number(copia.TimeOutBalanca));
}

void TfrmPrincipal::SalvarTela() {
    const std::string modelo = S(cmbBalanca->currentText());
    const std::string handShake = S(cmbHandShaking->currentText());
    const std::string parity = S(cmbParity->currentText());
    const std::string stopBits = S(cmbStopBits->currentText());
    const std::string dataBits = S(cmbDataBits->currentText());
    const std::string baudRate = S(cmbBaudRate->currentText());
    const std::string porta = S(cmbPortaSerial->currentText());
    const int timeOut = TextoParaInteiroOuErro(S(edtTimeOut->text()));
    const bool gravaLog = chkGravarLog->isChecked();

    std::lock_guard lock(SessaoLock());
    Sessao.ModeloBalanca = modelo;
    Sessao.HandShakeBalanca = handShake;
    Sessao.ParityBalanca = parity;
    Sessao.StopBitsBalanca = stopBits;
    Sessao.DataBitsBalanca = dataBits;
    Sessao.BaudRateBalanca = baudRate;
    Sessao.PortaSerialBalanca = porta;
    Sessao.TimeOutBalanca = timeOut;
    // the log writer reads the flag from any thread without the lock
    std::atomic_ref<bool>(Sessao.GravaLogsExecucao).store(gravaLog);
    Sessao.SalvaConfiguracoesIni();
}

void TfrmPrincipal::ToolButton1Click() {
    if (const char* mensagem = ProblemaDoTimeOut(S(edtTimeOut->text()))) {
        dialogs_->Informacao(mensagem);
        TLogTxt::Log(mensagem, lmApplicationMessage);
        // the field may sit on a hidden tab or panel, or be disabled
        if (edtTimeOut->isVisible() && edtTimeOut->isEnabled()) edtTimeOut->setFocus();
        return;
    }
    SalvarTela();
    EsconderOpcoesAvancadas();
    FSalvouConfiguracoes = true;
    dialogs_->Informacao("As configurações foram salvas com sucesso e serão aplicadas!");
}

void TfrmPrincipal::ValidarConfiguracoes() {
    auto recusar = [this](const char* mensagem) {
        dialogs_->Informacao(mensagem);
        throw EAbort();
    };
    if (!FSalvouConfiguracoes) recusar(kSalveAntes);
    if (cmbBalanca->currentIndex() == 0) recusar("Selecione um modelo de balança");
    if (cmbPortaSerial->currentText().isEmpty()) recusar("Selecione uma Porta Serial da balança");
    bool salvoIncompleto;
    {
        std::lock_guard lock(SessaoLock());
        salvoIncompleto = Sessao.ModeloBalanca.empty() || Sessao.PortaSerialBalanca.empty();
    }
    if (salvoIncompleto) recusar(kSalveAntes);
}

void TfrmPrincipal::edtTimeOutExit() {
    const char* mensagem = ProblemaDoTimeOut(S(edtTimeOut->text()));
    if (mensagem == nullptr) return;
    dialogs_->Informacao(mensagem);
    TLogTxt::Log(mensagem, lmApplicationMessage);
    // after the focus change in progress has finished
    QTimer::singleShot(0, edtTimeOut, [this] { edtTimeOut->setFocus(); });
}

void TfrmPrincipal::HabilitarCamposTela() { HabilitarCampos(true); }
void TfrmPrincipal::DesabilitarCamposTela() { HabilitarCampos(false); }

void TfrmPrincipal::HabilitarCampos(bool habilitar) {
    // the search and detection buttons go with them: a port list refreshed
    // under an active scale would only mislead, and detection needs the port
    for (QWidget* campo : std::initializer_list<QWidget*>{
             cmbBalanca, cmbBaudRate, cmbParity, cmbStopBits, cmbPortaSerial, cmbHandShaking, cmbDataBits, edtTimeOut,
             chkGravarLog, lbOpcoesAvancadas, static_cast<QWidget*>(btSearchPorts), static_cast<QWidget*>(btDetectar)})
        campo->setEnabled(habilitar);
}

void TfrmPrincipal::ExibirOpcoesAvancadas() { pnlConfigAvancada->setVisible(true); }
void TfrmPrincipal::EsconderOpcoesAvancadas() { pnlConfigAvancada->setVisible(false); }

void TfrmPrincipal::lbOpcoesAvancadasClick() {
    if (pnlConfigAvancada->isHidden())
        ExibirOpcoesAvancadas();
    else
        EsconderOpcoesAvancadas();
}

}  // namespace qb::ui
