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
#include "app/errors.h"
#include "app/job_queue.h"
#include "ui/mudancas_tela.h"
#include "ui/screen_text.h"

namespace qb::ui {

namespace {

const std::string kPrefixoAtivacao = "TfrmPrincipal - InicializarBalanca - ";
const std::string kPrefixoLeitura = "QuembaBalanca TfrmPrincipal.Balanca1LePeso - ";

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
        FMudancasTela->Executar([this] { AtualizarBotoesAtivacao(true); });
        TLogTxt::Log(kPrefixoAtivacao + "Desativar: Verifique as configurações da Balança" + e.what(),
                     lmApplicationError);
        return;
    }
    FBalancaConectada = false;

    if (Ativar) {
        if (FEncerrando) {
            // the program is ending: the scale stays closed
            TLogTxt::Log(kPrefixoAtivacao + "Programa encerrando; a balança não é reativada", lmApplicationDebug);
            return;
        }
        const TParametrosTela tela = FTelaPublicada.Ler();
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
            FMudancasTela->Executar([this] { AtualizarBotoesAtivacao(true); });
            return;
        }
    }

    const bool conectada = FBalancaConectada;
    FMudancasTela->Executar([this, Ativar, conectada] {
        pnConfig->setEnabled(!Ativar);
        AtualizarBotoesAtivacao(Ativar);
        DesabilitarCamposTela();
        MostrarStatus(conectada);
    });
}

double TfrmPrincipal::LerPeso() {
    std::lock_guard lock(FScaleMutex);
    // the component would open the port again by itself for the reading
    if (FEncerrando) throw Error("O programa está sendo encerrado");
    return FBalanca1->LePeso(TimeOutEmMs(FTelaPublicada.Ler().timeOut));
}

void TfrmPrincipal::MostrarStatus() { MostrarStatus(FBalancaConectada); }

void TfrmPrincipal::MostrarStatus(bool conectada) {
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
    FMudancasTela->Executar([this, texto, dataHora, mensagem, trocarMensagem] {
        sttPeso->setText(QString::fromStdString(texto));
        lbDataPesagem->setText(QString::fromStdString(dataHora));
        if (trocarMensagem) lbMensPesagem->setText(QString::fromStdString(mensagem));
    });
}

void TfrmPrincipal::ExecutarComBalanca(std::function<void()> work, std::function<void()> depois) {
    ++FTrabalhosPendentes;
    FFilaDeTrabalho->Submit([this, work = std::move(work), depois = std::move(depois)] {
        // the last steps are queued while the scale is still held, so that no
        // request's reading shows up on screen between the work and them
        std::lock_guard lock(FScaleMutex);
        std::exception_ptr erro;
        try {
            work();
        } catch (...) {
            erro = std::current_exception();
        }
        FMudancasTela->Executar([this, erro, depois] {
            ExecutarTratador([&] {
                if (erro) std::rethrow_exception(erro);
                depois();
            });
            --FTrabalhosPendentes;
        });
    });
}

void TfrmPrincipal::btnAtivarClick() {
    ValidarConfiguracoes();
    ExecutarComBalanca([this] { InicializarBalanca(true); },
                       [this] {
                           FDialogs->Informacao("Balança configurada e ativada");
                           DesabilitarCamposTela();
                           TLogTxt::Log("QuembaBalanca TfrmPrincipal.btnAtivarClick - Balança ativada!", lmUserAction);
                       });
}

void TfrmPrincipal::btnDesativarClick() {
    ExecutarComBalanca([this] { InicializarBalanca(false); },
                       [this] {
                           HabilitarCamposTela();
                           TLogTxt::Log("QuembaBalanca TfrmPrincipal.btnDesativarClick - Balança Desativada!",
                                        lmUserAction);
                       });
}

void TfrmPrincipal::btnPesoClick() {
    ValidarConfiguracoes();
    ExecutarComBalanca(
        [this] {
            InicializarBalanca(true);
            FMudancasTela->Executar([this] { DesabilitarCamposTela(); });
            const double peso = LerPeso();
            // the general format replaces the handler's three decimals
            FMudancasTela->Executar([this, peso] { sttPeso->setText(QString::fromStdString(FloatToStr(peso))); });
        },
        [this] { TLogTxt::Log("Testar Peso: " + sttPeso->text().toStdString(), lmUserAction); });
}

}  // namespace qb::ui
