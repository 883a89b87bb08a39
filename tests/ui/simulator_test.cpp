// The window over a real serial line: the scale simulator on a
// pseudo-terminal.
#include <QLabel>
#include <QToolButton>

#include "platform/serial_device.h"
#include "scale/balanca.h"
#include "ui/lampada.h"
#include "ui_fixture.h"
#include "util/sim_client.h"

namespace qb::test {
using namespace qb::ui;
namespace {

// Runs the window with the fake clock off, as the simulator answers in real time. A test starts
// the simulator first, since its path goes into the settings, then calls LoadFor, then Create.
class WithSimulator : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        useFakeClock_ = false;
    }
    void LoadFor(const qb::test::ScaleSimulator& sim) {
        LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=" + sim.Path() + "\r\nTimeOutBalanca=2\r\n");
    }
};

TEST_F(WithSimulator, ButtonsPanelStatusAndLampFollowTheRealScale) {
    qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    LoadFor(sim);
    TfrmPrincipal& frm = Create(true, /*fakePort=*/false);
    EXPECT_TRUE(frm.BalancaConectada());
    // An open port alone doesn't prove that a scale is there, so the lamp stays yellow until the
    // first good reading.
    EXPECT_EQ(frm.lbConectada->text(), "Porta aberta, aguardando leitura");
    EXPECT_EQ(frm.Shape1->Cor(), QColor(255, 255, 0));
    EXPECT_TRUE(frm.btnAtivar->isHidden());
    EXPECT_FALSE(frm.pnConfig->isEnabled());

    Clicar(frm.btnPeso);
    // The click shows the general format, "1,5", not the three decimals of PesoTresDecimais.
    EXPECT_EQ(frm.sttPeso->text(), "1,5");
    EXPECT_EQ(frm.lbMensPesagem->text(), "Leitura OK!");
    EXPECT_EQ(frm.lbConectada->text(), "Balança Conectada");
    EXPECT_EQ(frm.Shape1->Cor(), QColor(0, 255, 0));
    EXPECT_GE(sim.Count(), 1);

    // The port stays open but nothing answers: the reading becomes -9 and the lamp orange,
    // distinct from the red of a closed port.
    sim.Set("silent");
    Clicar(frm.btnPeso);
    EXPECT_EQ(frm.sttPeso->text(), "-9");
    EXPECT_EQ(frm.lbMensPesagem->text(), "Erro de Comunicação com  a Balança!");
    EXPECT_EQ(frm.lbConectada->text(), "Balança sem resposta");
    EXPECT_EQ(frm.Shape1->Cor(), QColor(255, 140, 0));

    Clicar(frm.btnDesativar);
    EXPECT_EQ(frm.lbConectada->text(), "Balança Desconectada");
    EXPECT_EQ(frm.Shape1->Cor(), QColor(255, 0, 0));
    EXPECT_FALSE(frm.btnAtivar->isHidden());
    EXPECT_TRUE(frm.btnDesativar->isHidden());
    EXPECT_TRUE(frm.pnConfig->isEnabled());
    // Even the silent reading was reported only on the panel, without a box to dismiss.
    EXPECT_TRUE(dialogs_.caixas.empty());
}

TEST_F(WithSimulator, PortHeldByAnotherProgramIsNamedInTheBoxAndLeavesTheScaleDisconnected) {
    qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    LoadFor(sim);
    TfrmPrincipal& frm = Create(true, false);
    // Create has already opened the port, so the window must let go of it before the other device
    // can take it.
    Clicar(frm.btnDesativar);

    // A second device object in this same process is enough: while it holds the port, the window's
    // attempt to open it fails as busy.
    platform::TSerialDevice other;  // another program holding the port
    other.SetPorta(sim.Path());
    other.Ativar();

    Clicar(frm.btnAtivar);
    // Exactly one box is expected, with the reason in plain words; the raw error number goes only
    // to the log.
    EXPECT_EQ(dialogs_.Textos(),
              std::vector<std::string>{"Não foi possível ativar a balança na porta " + sim.Path() +
                                       ": a porta está em uso por outro programa.\nVerifique o cabo, a porta "
                                       "escolhida e se outro programa está usando a porta."});
    EXPECT_NE(LogText().find("APP ERROR   - TfrmPrincipal - InicializarBalanca - Ativar: Verifique as configurações "
                             "da Balança - Communication error 16: "),
              std::string::npos)
        << LogText();
    // The failed attempt must not leave the success line in the log as well.
    EXPECT_EQ(LogText().find("Balança ativada!"), std::string::npos);
    EXPECT_EQ(frm.lbConectada->text(), "Balança Desconectada");
    // the toolbar says what the lamp says: "Ativar" tries again
    EXPECT_FALSE(frm.btnAtivar->isHidden());
    EXPECT_TRUE(frm.btnDesativar->isHidden());
    EXPECT_FALSE(frm.BalancaConectada());

    // once the port is free, "Ativar" connects
    other.Desativar();
    // The same window recovers with one click, without being created again or having its settings
    // reloaded.
    Clicar(frm.btnAtivar);
    EXPECT_TRUE(frm.BalancaConectada());
}

}  // namespace
}  // namespace qb::test
