// Activation of the scale with the parameters on screen, the weight reading,
// the status display and the three scale buttons.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>
#include <limits>

#include "app/clock.h"
#include "app/format.h"
#include "app/log.h"
#include "scale/balanca.h"
#include "ui/dialogs.h"
#include "ui/frm_principal.h"
#include "ui/lampada.h"
#include "ui/screen_text.h"
#include "ui/ui_thread.h"

namespace qb::ui {

namespace {

const std::string kPrefixoAtivacao = "TfrmPrincipal - InicializarBalanca - ";
const std::string kPrefixoLeitura = "QuembaBalanca TfrmPrincipal.Balanca1LePeso - ";

// What activation takes from the screen, read in one hand-over.
struct TParametrosTela {
    int modelo, handShake, parity, stop;
    std::string dataBits, baudRate, porta;
};

// A list position as the device's setting. No selection (-1) and the empty
// fourth stop-bits entry (3) mean the device's default.
template <class E>
E PosicaoOuPadrao(int posicao, int quantidade, E padrao) {
    return posicao >= 0 && posicao < quantidade ? static_cast<E>(posicao) : padrao;
}

}  // namespace

void TfrmPrincipal::AtualizarBotoesAtivacao(bool ativar) {
    btnAtivar->setEnabled(!ativar);
    btnAtivar->setVisible(!ativar);
    btnDesativar->setEnabled(ativar);
    btnDesativar->setVisible(ativar);
}

void TfrmPrincipal::InicializarBalanca(bool Ativar) {
    std::lock_guard lock(FScaleMutex);
    try {
        FBalanca1->Desativar();
    } catch (const std::exception& e) {
        OnUiThread(this, [this] { AtualizarBotoesAtivacao(true); });
        TLogTxt::Log(kPrefixoAtivacao + "Desativar: Verifique as configurações da Balança" + e.what(),
                     lmApplicationError);
        return;
    }
    FBalancaConectada = false;

    if (Ativar) {
        const TParametrosTela tela = OnUiThread(this, [this] {
            return TParametrosTela{cmbBalanca->currentIndex(),
                                   cmbHandShaking->currentIndex(),
                                   cmbParity->currentIndex(),
                                   cmbStopBits->currentIndex(),
                                   cmbDataBits->currentText().toStdString(),
                                   cmbBaudRate->currentText().toStdString(),
                                   cmbPortaSerial->currentText().toStdString()};
        });
        // the model first: a new driver puts the line settings back to defaults
        FBalanca1->SetModelo(static_cast<scale::TBalancaModelo>(tela.modelo));
        platform::TSerialDevice& device = FBalanca1->Device();
        device.SetHandShake(PosicaoOuPadrao(tela.handShake, 4, platform::THandShake::hsNenhum));
        device.SetParity(PosicaoOuPadrao(tela.parity, 5, platform::TSerialParity::pNone));
        device.SetStop(PosicaoOuPadrao(tela.stop, 3, platform::TSerialStop::s1));
        device.SetData(TextoParaInteiroOuErro(tela.dataBits));
        device.SetBaud(TextoParaInteiroOuErro(tela.baudRate));
        device.SetPorta(tela.porta);

        if (FBalanca1->Modelo() == scale::balNenhum) {
            TLogTxt::Log(kPrefixoAtivacao + "Selecione um modelo de balança", lmApplicationDebug);
            return;
        }
        if (device.Porta().empty()) {
            TLogTxt::Log(kPrefixoAtivacao + "Selecione uma Porta Serial da balança", lmApplicationDebug);
            return;
        }
        try {
            FBalanca1->Ativar();
            FBalancaConectada = true;
        } catch (const std::exception& e) {
            TLogTxt::Log(kPrefixoAtivacao + "Ativar: Verifique as configurações da Balança" + e.what(),
                         lmApplicationError);
            OnUiThread(this, [this] { AtualizarBotoesAtivacao(true); });
            return;
        }
    }

    OnUiThread(this, [this, Ativar] {
        pnConfig->setEnabled(!Ativar);
        AtualizarBotoesAtivacao(Ativar);
        DesabilitarCamposTela();
        MostrarStatus();
    });
}

double TfrmPrincipal::LerPeso() {
    std::lock_guard lock(FScaleMutex);
    const std::string segundos = OnUiThread(this, [this] { return edtTimeOut->text().toStdString(); });
    return FBalanca1->LePeso(TimeOutEmMs(segundos));
}

void TfrmPrincipal::MostrarStatus() {
    const bool conectada = FBalancaConectada;
    lbConectada->setText(conectada ? QStringLiteral("Balança Conectada") : QStringLiteral("Balança Desconectada"));
    Shape1->SetCor(conectada ? QColor(Qt::green) : QColor(Qt::red));  // Qt::green is lime (#00ff00)
}

void TfrmPrincipal::Balanca1LePeso(double Peso, const std::string& /*Resposta*/) {
    const std::string texto = PesoTresDecimais(Peso);
    const std::string dataHora = "Data/Hora: " + DateTimeToStr(Relogio().Now());
    std::string mensagem;
    bool trocarMensagem = true;
    if (Peso > 0) {
        TLogTxt::Log(kPrefixoLeitura + "Leitura OK! Peso: " + texto, lmApplicationDebug);
        mensagem = "Leitura OK!";
    } else {
        const double codigo = std::trunc(FBalanca1->UltimoPesoLido());
        const int valor = std::isfinite(codigo) && codigo >= std::numeric_limits<int>::min()
                              ? static_cast<int>(codigo)
                              : std::numeric_limits<int>::min();
        std::string linha;
        switch (valor) {
            case 0:
                linha = "TimeOut! Coloque o produto sobre a Balança!";
                mensagem = linha;
                break;
            case -1:
                linha = "Peso Instavel! Tente Nova Leitura!";
                mensagem = "Peso Instavel! Tente Nova Leitura";
                break;
            case -2:
                linha = "Peso Negativo!";
                mensagem = linha;
                break;
            case -9:
                linha = "Erro de Comunicação com  a Balança!";
                mensagem = linha;
                break;
            case -10:
                linha = "Sobrepeso!";
                mensagem = linha;
                break;
            default:
                trocarMensagem = false;
        }
        if (trocarMensagem) TLogTxt::Log(kPrefixoLeitura + linha, lmApplicationDebug);
    }
    OnUiThread(this, [&] {
        sttPeso->setText(QString::fromStdString(texto));
        lbDataPesagem->setText(QString::fromStdString(dataHora));
        if (trocarMensagem) lbMensPesagem->setText(QString::fromStdString(mensagem));
    });
}

void TfrmPrincipal::btnAtivarClick() {
    ValidarConfiguracoes();
    RunOffUiThread([this] { InicializarBalanca(true); });
    FDialogs->Informacao("Balança configurada e ativada");
    DesabilitarCamposTela();
    TLogTxt::Log("QuembaBalanca TfrmPrincipal.btnAtivarClick - Balança ativada!", lmUserAction);
}

void TfrmPrincipal::btnDesativarClick() {
    RunOffUiThread([this] { InicializarBalanca(false); });
    HabilitarCamposTela();
    TLogTxt::Log("QuembaBalanca TfrmPrincipal.btnDesativarClick - Balança Desativada!", lmUserAction);
}

void TfrmPrincipal::btnPesoClick() {
    ValidarConfiguracoes();
    RunOffUiThread([this] {
        // one lock for activation and reading, so no request reads in between
        std::lock_guard lock(FScaleMutex);
        InicializarBalanca(true);
        OnUiThread(this, [this] { DesabilitarCamposTela(); });
        const double peso = LerPeso();
        // the general format replaces the handler's three decimals
        OnUiThread(this, [this, peso] { sttPeso->setText(QString::fromStdString(FloatToStr(peso))); });
    });
    TLogTxt::Log("Testar Peso: " + sttPeso->text().toStdString(), lmUserAction);
}

}  // namespace qb::ui
