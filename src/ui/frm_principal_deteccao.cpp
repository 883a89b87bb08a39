// "Detectar": finds the model and the line settings of the scale on the port
// in the port box, as one job of the weighing service, with a progress box
// fed from the service's worker. The result fills the screen's fields; nothing
// is saved until "Salvar", and the scale stays inactive until "Ativar".
//
// While the detection runs it holds the scale like any weighing: a request of
// the POS waits its turn (at most the detection's bounded time), and with more
// than the service's eight waiting weighings it is answered -9 at once.
#include <QComboBox>
#include <QPointer>
#include <QProgressDialog>
#include <QToolButton>
#include <atomic>
#include <memory>
#include <string_view>

#include "app/log.h"
#include "scale/balanca.h"
#include "scale/detection/scale_detector.h"
#include "scale/serial_texts.h"
#include "ui/dialogs.h"
#include "ui/frm_principal.h"
#include "ui/mudancas_tela.h"
#include "ui/screen_text.h"

namespace qb::ui {

namespace {

using namespace scale::detection;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Selects the entry with this text (case aside); a text not in the list
// leaves the list as it is.
void Selecionar(QComboBox* lista, std::string_view texto) {
    const int i = lista->findText(Q(std::string(texto)), Qt::MatchFixedString);
    if (i >= 0) lista->setCurrentIndex(i);
}

struct DetectionOutcome {
    std::atomic<bool> cancelar{false};
    DetectionResult resultado;
};

}  // namespace

std::string TextoResultadoDeteccao(const DetectionResult& r, const std::string& porta) {
    if (!r.error.empty()) return "Não foi possível usar a porta " + porta + ": " + r.error;
    if (!r.found) {
        std::string texto = "Nenhuma balança encontrada na porta " + porta;
        if (r.cancelled)
            texto += " (detecção cancelada)";
        else if (r.timedOut)
            texto += " (tempo de detecção esgotado)";
        texto += ".\nTentado:";
        for (const std::string& t : r.tried) texto += "\n" + t;
        return texto;
    }
    const std::string modelo(scale::kModelNames[r.model]);
    if (r.ambiguous) {
        // the common case (Filizola beside Toledo): a short choice, not an alarm
        std::string texto =
            "Balança encontrada na porta " + porta + " a " + r.line.Text() + ". O peso lido depende do modelo:";
        for (double w : r.weights) texto += "\n" + PesoTresDecimais(w) + " kg: " + ModelsReading(r, w);
        return texto + "\nEscolha o modelo cujo peso é o do visor da balança (" + modelo +
               " está selecionado) e clique em Salvar.";
    }
    std::string texto = "Balança encontrada na porta " + porta + ": " + modelo + " a " + r.line.Text() +
                        ".\nPeso lido: " + PesoTresDecimais(r.weight);
    if (r.group.size() > 1) {
        std::vector<scale::TBalancaModelo> outros;
        for (auto m : r.group)
            if (m != r.model) outros.push_back(m);
        texto += "\nTambém leem igual: " + ModelNamesText(outros);
    }
    return texto + "\nOs campos foram preenchidos; clique em Salvar para guardar.";
}

void TfrmPrincipal::btDetectarClick() {
    const std::string porta = cmbPortaSerial->currentText().trimmed().toStdString();
    if (porta.empty()) {
        dialogs_->Informacao("Selecione uma Porta Serial da balança");
        return;
    }
    TLogTxt::Log("QuembaBalanca TfrmPrincipal.btDetectarClick - Detectando a balança na porta " + porta, lmUserAction);
    auto estado = std::make_shared<DetectionOutcome>();
    QPointer<QProgressDialog> dialogo = new QProgressDialog(Q("Detectando a balança na porta " + porta + "…"),
                                                            QStringLiteral("Cancelar"), 0, 1000, this);
    dialogo->setWindowTitle(QStringLiteral("Detectar balança"));
    // a box that waits for the work: no minimise or maximise, only Cancelar
    dialogo->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialogo->setWindowModality(Qt::WindowModal);
    dialogo->setAutoClose(false);
    dialogo->setAutoReset(false);
    dialogo->setMinimumDuration(0);
    dialogo->setMinimumWidth(420);
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialogo, &QProgressDialog::canceled, this, [estado, dialogo] {
        estado->cancelar = true;
        if (dialogo) dialogo->setLabelText(QStringLiteral("Cancelando…"));
    });
    dialogo->show();

    auto progresso = [this, dialogo, estado](const DetectionProgress& p) {
        // only the latest step matters: it replaces one still waiting
        screenChanges_->Substituir("deteccao", [dialogo, estado, p] {
            if (!dialogo || estado->cancelar) return;
            dialogo->setLabelText(Q(p.step));
            dialogo->setValue(static_cast<int>(p.fraction * 1000));
        });
    };
    ExecutarComBalanca(
        QStringLiteral("Detectando a balança…"),
        [this, porta, estado, progresso] {
            estado->resultado = DetectarBalanca(service_.Balanca(), porta, {}, progresso, &estado->cancelar);
        },
        [this, porta, estado, dialogo] {
            if (dialogo) dialogo->close();
            const DetectionResult& r = estado->resultado;
            if (r.found) {
                Selecionar(cmbBalanca, scale::kModelNames[r.model]);
                Selecionar(cmbBaudRate, std::to_string(r.line.baud));
                Selecionar(cmbDataBits, std::to_string(r.line.data));
                Selecionar(cmbParity, scale::ParityText(r.line.parity));
                Selecionar(cmbStopBits, scale::StopBitsText(r.line.stop));
                Selecionar(cmbHandShaking, scale::HandShakeText(platform::THandShake::hsNenhum));
                PublicarTela();
                ObrigarSalvar();  // nothing is saved until "Salvar"
            }
            const std::string texto = TextoResultadoDeteccao(r, porta);
            TLogTxt::Log("QuembaBalanca TfrmPrincipal.btDetectarClick - " + texto.substr(0, texto.find('\n')),
                         lmUserAction);
            if (r.found)
                dialogs_->Informacao(texto);
            else
                dialogs_->Atencao(texto);
        });
}

}  // namespace qb::ui
