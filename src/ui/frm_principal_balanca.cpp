// Activation of the scale with the parameters on screen, the weight reading,
// the status display and the three scale buttons. The scale itself belongs to
// the weighing service: these run its jobs and show what they found.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>
#include <memory>

#include "base/clock.h"
#include "base/errors.h"
#include "app/format.h"
#include "app/id_store.h"
#include "app/log.h"
#include "scale/balanca.h"
#include "scale/balanca_class.h"
#include "ui/dialogs.h"
#include "ui/frm_principal.h"
#include "ui/lampada.h"
#include "ui/mudancas_tela.h"
#include "ui/screen_text.h"

namespace qb::ui {

namespace {

const std::string kPrefixoLeitura = "QuembaBalanca TfrmPrincipal.Balanca1LePeso - ";

// What one reading means on screen and in the log.
struct TLeituraNaTela {
    std::string linhaDoLog;  // "" when the code has no line of its own
    std::string mensagem;
};

TLeituraNaTela DescreverCodigo(double peso) {
    using namespace scale;
    if (peso > 0) return {"Leitura OK! Peso: " + PesoTresDecimais(peso), "Leitura OK!"};
    // a code is read with its fraction cut off: -0.4 is "no weight"
    const double codigo = std::trunc(peso);
    if (codigo == kPesoSemPeso)
        return {"TimeOut! Coloque o produto sobre a Balança!", "TimeOut! Coloque o produto sobre a Balança!"};
    if (codigo == kPesoInstavel) return {"Peso Instavel! Tente Nova Leitura!", "Peso Instavel! Tente Nova Leitura"};
    if (codigo == kPesoNegativo) return {"Peso Negativo!", "Peso Negativo!"};
    if (codigo == kPesoErroComunicacao)
        return {"Erro de Comunicação com  a Balança!", "Erro de Comunicação com  a Balança!"};
    if (codigo == kPesoSobrecarga) return {"Sobrepeso!", "Sobrepeso!"};
    // a code without a text of its own still replaces the last reading's
    return {"", "Leitura sem peso (código " + FloatToStr(peso) + ")"};
}

}  // namespace

void TfrmPrincipal::AtualizarBotoesAtivacao(bool ativar) {
    btnAtivar->setEnabled(!ativar);
    btnAtivar->setVisible(!ativar);
    btnDesativar->setEnabled(ativar);
    btnDesativar->setVisible(ativar);
}

void TfrmPrincipal::InicializarBalanca(bool Ativar) { FServico.InicializarBalanca(Ativar); }

double TfrmPrincipal::LerPeso() { return FServico.LerPeso(); }

void TfrmPrincipal::AtualizarIDStore(const std::string& IDStore) { qb::AtualizarIDStore(IDStore); }

void TfrmPrincipal::AoAtivar(const scale::TActivationResult& resultado) {
    using scale::TActivationOutcome;
    switch (resultado.outcome) {
        case TActivationOutcome::NoModel:
        case TActivationOutcome::NoPort:
            // not configured: the screen stays as it is
            FBalancaConectada = false;
            return;
        case TActivationOutcome::DeactivateFailed:
            FMudancasTela->Substituir("ativacao", [this] { AtualizarBotoesAtivacao(true); });
            return;
        case TActivationOutcome::ActivateFailed:
            FBalancaConectada = false;
            // the port is closed: the lamp says so, whatever it said before
            FMudancasTela->Substituir("ativacao", [this] {
                AtualizarBotoesAtivacao(true);
                MostrarStatus(TEstadoBalanca::Desconectada);
            });
            return;
        case TActivationOutcome::Activated:
        case TActivationOutcome::Deactivated:
            break;
    }
    const bool ativar = resultado.ativar;
    FBalancaConectada = resultado.outcome == TActivationOutcome::Activated;
    const TEstadoBalanca estado = FBalancaConectada ? TEstadoBalanca::Aguardando : TEstadoBalanca::Desconectada;
    FMudancasTela->Substituir("ativacao", [this, ativar, estado] {
        pnConfig->setEnabled(!ativar);
        AtualizarBotoesAtivacao(ativar);
        DesabilitarCamposTela();
        MostrarStatus(estado);
    });
}

void TfrmPrincipal::AoLer(const scale::TReadingEvent& leitura) {
    if (!leitura.failed) {
        Balanca1LePeso(leitura.peso, leitura.resposta);
        return;
    }
    // the port could not be opened for the reading: no scale behind it
    const std::string texto = PesoTresDecimais(leitura.peso);
    const std::string dataHora = "Data/Hora: " + DateTimeToStr(Relogio().Now());
    const std::string mensagem = DescreverCodigo(leitura.peso).mensagem;
    FMudancasTela->Substituir("leitura", [this, texto, dataHora, mensagem] {
        sttPeso->setText(QString::fromStdString(texto));
        lbDataPesagem->setText(QString::fromStdString(dataHora));
        FMensagemLeitura = QString::fromStdString(mensagem);
        lbMensPesagem->setText(FMensagemLeitura);
        MostrarStatus(TEstadoBalanca::Desconectada);
    });
}

void TfrmPrincipal::MostrarStatus() { MostrarStatus(FEstado); }

void TfrmPrincipal::MostrarStatus(TEstadoBalanca estado) {
    FEstado = estado;
    switch (estado) {
        case TEstadoBalanca::Conectada:
            lbConectada->setText(QStringLiteral("Balança Conectada"));
            Shape1->SetCor(QColor(Qt::green));  // Qt::green is lime (#00ff00)
            break;
        case TEstadoBalanca::Aguardando:
            lbConectada->setText(QStringLiteral("Porta aberta, aguardando leitura"));
            Shape1->SetCor(QColor(Qt::yellow));
            break;
        case TEstadoBalanca::SemResposta:
            lbConectada->setText(QStringLiteral("Balança sem resposta"));
            Shape1->SetCor(QColor(255, 140, 0));  // orange
            break;
        case TEstadoBalanca::Desconectada:
            lbConectada->setText(QStringLiteral("Balança Desconectada"));
            Shape1->SetCor(QColor(Qt::red));
            break;
    }
}

void TfrmPrincipal::Balanca1LePeso(double Peso, const std::string& /*Resposta*/) {
    const std::string texto = PesoTresDecimais(Peso);
    const std::string dataHora = "Data/Hora: " + DateTimeToStr(Relogio().Now());
    const TLeituraNaTela leitura = DescreverCodigo(Peso);
    if (!leitura.linhaDoLog.empty()) TLogTxt::Log(kPrefixoLeitura + leitura.linhaDoLog, lmApplicationDebug);
    const TEstadoBalanca estado =
        std::trunc(Peso) == scale::kPesoErroComunicacao ? TEstadoBalanca::SemResposta : TEstadoBalanca::Conectada;
    FMudancasTela->Substituir("leitura", [this, texto, dataHora, mensagem = leitura.mensagem, estado] {
        sttPeso->setText(QString::fromStdString(texto));
        lbDataPesagem->setText(QString::fromStdString(dataHora));
        FMensagemLeitura = QString::fromStdString(mensagem);
        lbMensPesagem->setText(FMensagemLeitura);
        MostrarStatus(estado);
    });
}

void TfrmPrincipal::ExecutarComBalanca(const QString& aviso, std::function<void()> work,
                                       std::function<void()> depois) {
    ++FTrabalhosPendentes;
    FAvisoOcupado = aviso;
    AplicarOcupado();
    auto concluir = [this](std::exception_ptr erro, std::function<void()> depois) {
        FMudancasTela->Executar([this, erro, depois = std::move(depois)] {
            --FTrabalhosPendentes;
            AplicarOcupado();
            ExecutarTratador([&] {
                if (erro) std::rethrow_exception(erro);
                if (depois) depois();
            });
        });
    };
    scale::TScaleJob job;
    job.run = [work = std::move(work), depois = std::move(depois), concluir] {
        // the last steps are queued while the scale is still held, so that no
        // request's reading shows up on screen between the work and them
        std::exception_ptr erro;
        try {
            work();
        } catch (...) {
            erro = std::current_exception();
        }
        concluir(erro, depois);
    };
    // the program is ending: the button's work will not run
    job.dropped = [concluir] { concluir(nullptr, nullptr); };
    if (FServico.SubmitWork(std::move(job)) != scale::TAdmission::Queued) {
        --FTrabalhosPendentes;
        AplicarOcupado();
    }
}

void TfrmPrincipal::AplicarOcupado() {
    const bool ocupado = FTrabalhosPendentes > 0;
    // one reading or activation of a button at a time: the others wait for it
    btnPeso->setEnabled(!ocupado);
    btnAtivar->setEnabled(!ocupado && !btnAtivar->isHidden());
    btnDesativar->setEnabled(!ocupado && !btnDesativar->isHidden());
    if (ocupado) {
        lbMensPesagem->setText(FAvisoOcupado);
    } else if (lbMensPesagem->text() == FAvisoOcupado) {
        // the notice goes; the last reading's message comes back
        lbMensPesagem->setText(FMensagemLeitura);
    }
}

void TfrmPrincipal::btnAtivarClick() {
    ValidarConfiguracoes();
    auto resultado = std::make_shared<scale::TActivationResult>();
    ExecutarComBalanca(
        QStringLiteral("Ativando a balança…"), [this, resultado] { *resultado = FServico.InicializarBalanca(true); },
        [this, resultado] {
            if (resultado->outcome == scale::TActivationOutcome::ActivateFailed) {
                // a port that cannot be opened is no activated scale
                FDialogs->Informacao(TextoFalhaAoAtivar(resultado->porta, resultado->erro));
                TLogTxt::Log("QuembaBalanca TfrmPrincipal.btnAtivarClick - Balança não ativada: porta " +
                                 resultado->porta,
                             lmUserAction);
                return;
            }
            FDialogs->Informacao("Balança configurada e ativada");
            DesabilitarCamposTela();
            TLogTxt::Log("QuembaBalanca TfrmPrincipal.btnAtivarClick - Balança ativada!", lmUserAction);
        });
}

void TfrmPrincipal::btnDesativarClick() {
    ExecutarComBalanca(QStringLiteral("Desativando a balança…"), [this] { InicializarBalanca(false); },
                       [this] {
                           HabilitarCamposTela();
                           TLogTxt::Log("QuembaBalanca TfrmPrincipal.btnDesativarClick - Balança Desativada!",
                                        lmUserAction);
                       });
}

void TfrmPrincipal::btnPesoClick() {
    ValidarConfiguracoes();
    auto texto = std::make_shared<std::string>();
    ExecutarComBalanca(
        QStringLiteral("Lendo a balança…"),
        [this, texto] {
            InicializarBalanca(true);
            FMudancasTela->Executar([this] { DesabilitarCamposTela(); });
            const double peso = LerPeso();
            // the general format replaces the handler's three decimals
            *texto = FloatToStr(peso);
            FMudancasTela->Executar([this, t = *texto] { sttPeso->setText(QString::fromStdString(t)); });
        },
        [texto] { TLogTxt::Log("Testar Peso: " + *texto, lmUserAction); });
}

}  // namespace qb::ui
