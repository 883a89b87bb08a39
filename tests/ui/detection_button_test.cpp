// "Detectar" on the configuration screen over the scale simulator: the
// detection runs as one job of the weighing service with a progress box, a
// request of the POS meanwhile waits its turn, and the result fills the
// screen's fields without saving them or activating the scale.
//
// QB_SCREENSHOT_DIR=<folder> also saves the screen with the button and the
// progress box there (docs/screenshots).
#include <QComboBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <chrono>
#include <cstdlib>
#include <future>

#include "raw_http.h"
#include "app/format.h"
#include "scale/balanca.h"
#include "scale/detection/scale_detector.h"
#include "ui_fixture.h"
#include "util/sim_client.h"

namespace qb::test {
using namespace qb::ui;
namespace {

using namespace std::chrono_literals;

class DetectButton : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        useFakeClock_ = false;
    }
    // The window with the scale active on the simulator's port, as a shop
    // has it before the technician turns it off to detect.
    TfrmPrincipal& Open(const qb::test::ScaleSimulator& sim) {
        LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=" + sim.Path() + "\r\nTimeOutBalanca=1\r\n");
        TfrmPrincipal& frm = Create(true, /*fakePort=*/false);
        frm.MostrarAplicacao();
        frm.PageControl1->setCurrentWidget(frm.TabConfBalanca);
        return frm;
    }
    QProgressDialog* Progresso(TfrmPrincipal& frm) { return frm.findChild<QProgressDialog*>(); }
    static void Capturar(QWidget* w, const char* arquivo) {
        if (const char* pasta = std::getenv("QB_SCREENSHOT_DIR"); pasta != nullptr && w != nullptr)
            w->grab().save(QString::fromUtf8(pasta) + "/" + arquivo);
    }
};

TEST_F(DetectButton, FillsTheFieldsUnsavedWhileAPosRequestWaitsItsTurn) {
    Watchdog watchdog(120s);
    // a Magna at 4800/8N1: the second setting tried, a few seconds away
    qb::test::ScaleSimulator sim("Magna", {"--weight", "2.345", "--line", "4800,8,N,1"});
    TfrmPrincipal& frm = Open(sim);
    EXPECT_FALSE(frm.btDetectar->isEnabled()) << "the scale is active";
    Clicar(frm.btnDesativar);
    ASSERT_TRUE(frm.btDetectar->isEnabled());
    const std::string saved = SettingsText();
    frm.ExibirOpcoesAvancadas();
    Capturar(&frm, "detectar_botao.png");

    frm.btDetectar->click();
    ASSERT_NE(Progresso(frm), nullptr);
    EXPECT_TRUE(frm.TrabalhoDaBalancaEmCurso());
    EXPECT_FALSE(Progresso(frm)->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // the POS asks meanwhile: the request waits for the detection's end
    auto reply = std::async(std::launch::async, [&] {
        return qb::test::Request(frm.ServerEnviarPeso().BoundPort(), "GET", "/request-weight");
    });
    ASSERT_TRUE(SpinUntil([&] { return Progresso(frm) && Progresso(frm)->labelText().contains("4800/8N1"); }, 30000));
    Capturar(Progresso(frm), "detectar_progresso.png");
    EXPECT_GT(Progresso(frm)->value(), 0);
    ASSERT_TRUE(SpinUntil([&] { return !frm.TrabalhoDaBalancaEmCurso(); }, 60000));

    ASSERT_EQ(reply.wait_for(30s), std::future_status::ready);
    const qb::test::RawReply answered = reply.get();
    EXPECT_TRUE(answered.received) << answered.error;
    EXPECT_NE(answered.body.find("\"peso\""), std::string::npos) << answered.body;

    // the box closes at the end and goes with the next turn of the loop
    EXPECT_TRUE(SpinUntil([&] { return Progresso(frm) == nullptr; })) << "the progress box stayed";
    EXPECT_EQ(frm.cmbBalanca->currentText(), "Magna");
    EXPECT_EQ(frm.cmbBaudRate->currentText(), "4800");
    EXPECT_EQ(frm.cmbDataBits->currentText(), "8");
    EXPECT_EQ(frm.cmbParity->currentText(), "none");
    EXPECT_EQ(frm.cmbStopBits->currentText(), "s1");
    EXPECT_EQ(frm.cmbHandShaking->currentText(), "Nenhum");
    EXPECT_EQ(frm.ParametrosTela().baudRate, "4800");
    EXPECT_EQ(frm.ParametrosTela().modelo, static_cast<int>(scale::balMagna));
    // nothing saved, and "Ativar" is still the user's
    EXPECT_FALSE(frm.SalvouConfiguracoes());
    EXPECT_EQ(SettingsText(), saved);
    ASSERT_FALSE(dialogs_.caixas.empty());
    const std::string box = dialogs_.Ultimo();
    EXPECT_NE(box.find("Balança encontrada na porta " + sim.Path() + ": Magna a 4800/8N1"), std::string::npos) << box;
    EXPECT_NE(box.find("Peso lido: 2,345"), std::string::npos) << box;
    EXPECT_NE(LogText().find("Detectando a balança na porta " + sim.Path()), std::string::npos);
}

TEST_F(DetectButton, CancelEndsWithNothingFoundAndTheFieldsAsTheyWere) {
    Watchdog watchdog(60s);
    qb::test::ScaleSimulator sim("Filizola");
    sim.Set("silent");
    TfrmPrincipal& frm = Open(sim);
    Clicar(frm.btnDesativar);
    frm.btDetectar->click();
    ASSERT_NE(Progresso(frm), nullptr);
    QPushButton* cancelar = Progresso(frm)->findChild<QPushButton*>();
    ASSERT_NE(cancelar, nullptr);
    EXPECT_EQ(cancelar->text(), "Cancelar");
    cancelar->click();
    ASSERT_TRUE(SpinUntil([&] { return !frm.TrabalhoDaBalancaEmCurso(); }, 30000));
    EXPECT_EQ(frm.cmbBalanca->currentText(), "Filizola");
    EXPECT_EQ(frm.cmbBaudRate->currentText(), "9600");
    const std::string box = dialogs_.Ultimo();
    EXPECT_EQ(box.rfind("Nenhuma balança encontrada na porta " + sim.Path() + " (detecção cancelada).\nTentado:", 0),
              0u)
        << box;
    EXPECT_TRUE(frm.btDetectar->isEnabled());
    EXPECT_FALSE(frm.BalancaConectada());
}

// Filizola and Toledo read the same common reply as different weights: the box
// lists each weight with its models and names the one selected.
TEST(DetectionBox, AmbiguousAnswerListsEachWeightWithItsModels) {
    platform::RegionalSettings comma;
    comma.decimalSeparator = ',';
    SetRegionalForTesting(comma);
    scale::detection::DetectionResult r;
    r.found = true;
    r.ambiguous = true;
    r.model = scale::balFilizola;
    r.group = {scale::balFilizola, scale::balToledo};
    r.readings = {{scale::balFilizola, 2.345}, {scale::balToledo, 23.45}};
    r.weights = {2.345, 23.45};
    r.line.baud = 9600;
    const std::string box = TextoResultadoDeteccao(r, "COM3");
    ResetRegionalForTesting();
    EXPECT_NE(box.find("\n2,345 kg: Filizola\n23,450 kg: Toledo\n"), std::string::npos) << box;
    EXPECT_NE(box.find("(Filizola está selecionado)"), std::string::npos) << box;
}

TEST_F(DetectButton, WithoutAPortTheButtonAsksForOne) {
    FreshSettings();
    TfrmPrincipal& frm = Create();
    frm.cmbPortaSerial->setEditText("");
    frm.btDetectar->click();
    EXPECT_EQ(dialogs_.Ultimo(), "Selecione uma Porta Serial da balança");
    EXPECT_FALSE(frm.TrabalhoDaBalancaEmCurso());
}

}  // namespace
}  // namespace qb::test
