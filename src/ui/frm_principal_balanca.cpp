// Activation of the scale with the parameters on screen, the weight reading
// and the three scale buttons. The scale itself belongs to the weighing
// service: these run its jobs; what they did reaches the screen through the
// service's status (frm_principal_status.cpp).
#include <QLabel>
#include <QMetaObject>
#include <QToolButton>
#include <memory>

#include "app/format.h"
#include "app/id_store.h"
#include "app/log.h"
#include "ui/dialogs.h"
#include "ui/frm_principal.h"
#include "ui/mudancas_tela.h"
#include "ui/screen_text.h"

namespace qb::ui {

namespace {

const std::string kPrefixoLeitura = "QuembaBalanca TfrmPrincipal.Balanca1LePeso - ";

}  // namespace

void TfrmPrincipal::InicializarBalanca(bool Ativar) { service_.InicializarBalanca(Ativar); }

double TfrmPrincipal::LerPeso() { return service_.LerPeso(); }

void TfrmPrincipal::AtualizarIDStore(const std::string& IDStore) { qb::AtualizarIDStore(IDStore); }

bool TfrmPrincipal::BalancaConectada() const { return service_.Status().port == scale::PortState::Open; }

void TfrmPrincipal::Balanca1LePeso(double Peso, const std::string& /*Resposta*/) {
    const std::string linha = DescreverLeitura(Peso).linhaDoLog;
    if (!linha.empty()) TLogTxt::Log(kPrefixoLeitura + linha, lmApplicationDebug);
}

void TfrmPrincipal::ExecutarComBalanca(const QString& aviso, std::function<void()> work, std::function<void()> depois) {
    ++pendingWork_;
    busyNotice_ = aviso;
    Renderizar();
    // the completion is posted to the UI thread: it never runs inside a
    // render, and the screen is rendered once its own state is in place
    auto concluir = [this](std::exception_ptr erro, std::function<void()> depois) {
        screenChanges_->Postar([this, erro, depois = std::move(depois)] {
            --pendingWork_;
            if (erro) {
                Renderizar();
                ExecutarTratador([&] { std::rethrow_exception(erro); });
                return;
            }
            ExecutarTratador([&] {
                if (depois) depois();
            });
            Renderizar();
        });
    };
    scale::ScaleJob job;
    job.run = [work = std::move(work), depois = std::move(depois), concluir] {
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
    if (service_.SubmitWork(std::move(job)) != scale::Admission::Queued) {
        --pendingWork_;
        Renderizar();
    }
}

void TfrmPrincipal::AtivarAoCriar() {
    // the first activation is the service's first job: the endpoint, started
    // after it, queues its requests behind it
    scale::ScaleJob job;
    job.run = [this] {
        const scale::ActivationResult resultado = service_.InicializarBalanca(true);
        if (resultado.outcome != scale::ActivationOutcome::ActivateFailed) return;
        const std::string texto = TextoFalhaAoAtivar(resultado.porta, resultado.erro);
        screenChanges_->Postar([this, texto] { MostrarBalao(texto, true); });
    };
    service_.SubmitWork(std::move(job));
}

void TfrmPrincipal::btnAtivarClick() {
    ValidarConfiguracoes();
    auto resultado = std::make_shared<scale::ActivationResult>();
    ExecutarComBalanca(
        QStringLiteral("Ativando a balança…"), [this, resultado] { *resultado = service_.InicializarBalanca(true); },
        [this, resultado] {
            // the screen behind the box shows what the activation did
            Renderizar();
            if (resultado->outcome == scale::ActivationOutcome::ActivateFailed) {
                // a port that cannot be opened is no activated scale
                dialogs_->Atencao(TextoFalhaAoAtivar(resultado->porta, resultado->erro));
                TLogTxt::Log(
                    "QuembaBalanca TfrmPrincipal.btnAtivarClick - Balança não ativada: porta " + resultado->porta,
                    lmUserAction);
                return;
            }
            dialogs_->Informacao("Balança configurada e ativada");
            TLogTxt::Log("QuembaBalanca TfrmPrincipal.btnAtivarClick - Balança ativada!", lmUserAction);
        });
}

void TfrmPrincipal::btnDesativarClick() {
    ExecutarComBalanca(
        QStringLiteral("Desativando a balança…"), [this] { InicializarBalanca(false); },
        [] { TLogTxt::Log("QuembaBalanca TfrmPrincipal.btnDesativarClick - Balança Desativada!", lmUserAction); });
}

void TfrmPrincipal::btnPesoClick() {
    ValidarConfiguracoes();
    struct TestReading {
        double peso = 0;
        std::uint64_t versao = 0;
    };
    auto leitura = std::make_shared<TestReading>();
    ExecutarComBalanca(
        QStringLiteral("Lendo a balança…"),
        [this, leitura] {
            InicializarBalanca(true);
            leitura->peso = LerPeso();
            // this job holds the scale: the last reading is this one
            leitura->versao = service_.Status().reading.version;
        },
        [this, leitura] {
            // the general format replaces the three decimals for this reading
            testWeight_ = {leitura->versao, QString::fromStdString(FloatToStr(leitura->peso))};
            TLogTxt::Log("Testar Peso: " + testWeight_.texto.toStdString(), lmUserAction);
        });
}

}  // namespace qb::ui
