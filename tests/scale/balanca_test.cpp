// The scale component: model selection, activation, the weighing through the
// component and the generic driver, on a fake port and a fake clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "fake_clock.h"
#include "base/errors.h"
#include "fake_serial_line.h"
#include "scale/balanca.h"
#include "error_of.h"

namespace qb::scale {
namespace {

using qb::test::FakeClock;
using qb::test::FakeSerialLine;

// Joins the component to the fake line and the fake clock. A test scripts replies through
// line->responder, calls balanca, then checks the counters on the line and what the event
// recorded.
class BalancaTest : public ::testing::Test {
protected:
    void SetUp() override {
        line = &FakeSerialLine::Reset();
        line->clock = &clock;
        // Must be in place before anything activates the scale, because activation is what opens
        // the port.
        balanca.Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
        balanca.SetOnLePeso([this](double peso, const std::string& resposta) {
            eventos++;
            pesoDoEvento = peso;
            respostaDoEvento = resposta;
        });
    }
    std::string ErrorOf(const std::function<void()>& f) { return qb::test::ErrorOf(f); }
    // Declared before balanca, which keeps its address: members are built in this order and
    // destroyed in reverse.
    FakeClock clock;
    TBalanca balanca{&clock};
    FakeSerialLine* line = nullptr;
    int eventos = 0;
    // Start values no weighing here produces, so a reported 0 or an empty reply can be told from
    // an event that never came.
    double pesoDoEvento = 99;
    std::string respostaDoEvento = "unset";
};

TEST_F(BalancaTest, StartsInactiveWithTheGenericDriverOnCom1) {
    EXPECT_FALSE(balanca.Ativo());
    EXPECT_EQ(balanca.Modelo(), balNenhum);
    // Having no model still means having a driver: the generic one.
    EXPECT_EQ(balanca.ModeloStr(), "Generica");
    EXPECT_EQ(balanca.Porta(), "COM1");
    EXPECT_EQ(balanca.Device().TimeOut(), 1);
    EXPECT_EQ(balanca.Intervalo(), 200);
}

TEST_F(BalancaTest, ModelChangeResetsLineSettingsButTheSameModelKeepsThem) {
    balanca.SetModelo(balFilizola);
    // Baud and parity are set away from the defaults, so a reset would show: 2400 survives
    // choosing the same model, and a new model brings back 9600 and no parity.
    balanca.Device().SetBaud(2400);
    balanca.Device().SetParity(platform::TSerialParity::pEven);
    balanca.SetPosIni(3);
    balanca.SetPosFim(5);
    balanca.SetModelo(balFilizola);
    EXPECT_EQ(balanca.Device().Baud(), 2400);

    balanca.SetModelo(balToledo);
    EXPECT_EQ(balanca.ModeloStr(), "Toledo");
    EXPECT_EQ(balanca.Device().Baud(), 9600);
    EXPECT_EQ(balanca.Device().Data(), 8);
    EXPECT_EQ(balanca.Device().Parity(), platform::TSerialParity::pNone);
    EXPECT_EQ(balanca.Device().Stop(), platform::TSerialStop::s1);
    EXPECT_EQ(balanca.Device().HandShake(), platform::THandShake::hsNenhum);
    EXPECT_EQ(balanca.PosIni(), 3);  // carried over to the new driver
    EXPECT_EQ(balanca.PosFim(), 5);
}

TEST_F(BalancaTest, ModelCannotChangeWhileActive) {
    balanca.SetModelo(balFilizola);
    balanca.Ativar();
    // The refused change must leave both the ordinal and the driver as they were.
    EXPECT_EQ(ErrorOf([&] { balanca.SetModelo(balToledo); }), "Não é possível mudar o Modelo com a Balança Ativa");
    EXPECT_EQ(balanca.Modelo(), balFilizola);
    EXPECT_EQ(balanca.ModeloStr(), "Filizola");
    EXPECT_NO_THROW(balanca.SetModelo(balFilizola));  // the same model is no change
}

TEST_F(BalancaTest, ADriverNeedsAnOwner) {
    EXPECT_EQ(ErrorOf([] { TBalancaClass driver(nullptr); }), "Essa Classe deve ser instanciada por TBalanca");
}

TEST_F(BalancaTest, WeighingAnInactiveScaleOpensAndClosesThePort) {
    balanca.SetModelo(balFilizola);
    line->responder = [](const std::string&) {
        // The literal is split after \x02 because a hex escape would swallow the digits that
        // follow it. The reply is STX, five digits and ETX; without a decimal separator the digits
        // are grams, so 01500 gives 1500 / 1000 = 1.5.
        return std::string(
            "\x02"
            "01500\x03");
    };
    // On an inactive scale LePeso activates, weighs and deactivates again, which accounts for the
    // one open and the one close.
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 1.5);
    EXPECT_EQ(line->opens, 1);
    EXPECT_EQ(line->closes, 1);
    EXPECT_FALSE(balanca.Ativo());
    EXPECT_EQ(eventos, 1);
    EXPECT_DOUBLE_EQ(pesoDoEvento, 1.5);
    EXPECT_EQ(respostaDoEvento,
              "\x02"
              "01500\x03");
    EXPECT_DOUBLE_EQ(balanca.UltimoPesoLido(), 1.5);  // still readable after closing
}

TEST_F(BalancaTest, WeighingAnActiveScaleLeavesThePortOpen) {
    balanca.SetModelo(balFilizola);
    balanca.Ativar();
    line->responder = [](const std::string&) {
        return std::string(
            "\x02"
            "00250\x03");
    };
    // The caller activated the scale, so LePeso must not close it: two weighings share one open.
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 0.25);
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 0.25);
    EXPECT_TRUE(balanca.Ativo());
    EXPECT_EQ(line->opens, 1);
    EXPECT_EQ(line->closes, 0);
}

TEST_F(BalancaTest, APortThatCannotOpenFailsTheWeighingWithoutAnEvent) {
    balanca.SetModelo(balFilizola);
    balanca.SetPorta("COM9");
    line->openError = "Porta COM9 não encontrada";
    EXPECT_EQ(ErrorOf([&] { balanca.LePeso(1000); }), "Porta COM9 não encontrada");
    EXPECT_EQ(eventos, 0);
    EXPECT_FALSE(balanca.Ativo());
    // The driver must not be left active either when the component's activation fails.
    EXPECT_FALSE(balanca.BAL().Ativo());
}

TEST_F(BalancaTest, AWriteErrorPassesOutAfterThePortIsClosedAgain) {
    balanca.SetModelo(balToledo);
    // The port opens and the failure comes later, on the write, so LePeso has to undo its own
    // activation while the error travels out.
    line->refuseWrites = 10;
    EXPECT_EQ(ErrorOf([&] { balanca.LePeso(1000); }), "Erro ao enviar dados para a porta: COM1");
    EXPECT_EQ(eventos, 0);
    EXPECT_FALSE(balanca.Ativo());
    EXPECT_FALSE(line->IsOpen());
}

TEST_F(BalancaTest, AnEventHandlerErrorStillRestoresTheState) {
    balanca.SetModelo(balFilizola);
    // Switched on so the last check can tell whether a throwing handler leaves the setting as it
    // was.
    balanca.SetMonitorarBalanca(true);
    line->responder = [](const std::string&) {
        return std::string(
            "\x02"
            "01500\x03");
    };
    balanca.SetOnLePeso([](double, const std::string&) { throw Error("handler failed"); });
    EXPECT_EQ(ErrorOf([&] { balanca.LePeso(1000); }), "handler failed");
    EXPECT_FALSE(balanca.Ativo());
    EXPECT_FALSE(line->IsOpen());
    EXPECT_TRUE(balanca.MonitorarBalanca());
}

TEST_F(BalancaTest, GenericDriverWithoutPositionsGivesZeroForAnyReply) {
    line->responder = [](const std::string&) {
        return std::string(
            "\x02"
            "01500\x03");
    };
    // With neither position set there is no text to convert, so the weight is 0, yet the request
    // is sent and the raw reply is kept.
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 0);
    EXPECT_EQ(line->Writes().size(), 1u);
    EXPECT_EQ(respostaDoEvento,
              "\x02"
              "01500\x03");
}

TEST_F(BalancaTest, GenericDriverReadsTheWeightBetweenItsPositions) {
    balanca.SetPosIni(2);
    balanca.SetPosFim(6);
    const std::pair<std::string, double> cases[] = {
        {"\x02"
         "1,500 kg",
         1.5},
        {"\x02"
         "01500",
         1.5},
        {"\x02"
         "IIIII",
         -1},
        {"\x02"
         "SSSSS",
         -10},
        {"\x02", 0},
        {"", 0},
    };
    for (const auto& [reply, expected] : cases)
        EXPECT_DOUBLE_EQ(balanca.InterpretarRepostaPeso(reply), expected) << reply;
    // Positions 1 to 5 take 02000 and leave xyz out, which gives 2.
    balanca.SetPosIni(-3);  // a start below 1 counts as 1
    balanca.SetPosFim(5);
    EXPECT_DOUBLE_EQ(balanca.InterpretarRepostaPeso("02000xyz"), 2);
}

TEST_F(BalancaTest, GenericDriverWithTimeOutZeroSendsNothingAndReportsTheStoredReading) {
    // The return value and the event differ here: the caller gets -1, while the event still fires
    // with the reading held since activation.
    EXPECT_DOUBLE_EQ(balanca.LePeso(0), -1);
    EXPECT_EQ(line->Writes().size(), 0u);
    EXPECT_EQ(eventos, 1);
    EXPECT_DOUBLE_EQ(pesoDoEvento, 0);  // the stored reading, not the -1 returned
}

TEST_F(BalancaTest, GenericDriverOnASilentScaleReadsAtLeastASecond) {
    EXPECT_DOUBLE_EQ(balanca.LePeso(100), -9);
    EXPECT_EQ(line->Writes().size(), 1u);
    // The 200 ms pause already uses up the 100 ms asked for, so the read falls back to its minimum
    // of 1000 ms, 1200 in all.
    EXPECT_EQ(clock.ElapsedMs(), 200 + 1000);
    EXPECT_DOUBLE_EQ(pesoDoEvento, -9);
    EXPECT_EQ(respostaDoEvento, "");
}

TEST_F(BalancaTest, EmptyPortActivatesWithoutOpeningAndWeighsZero) {
    balanca.SetModelo(balFilizola);
    balanca.SetPorta("");
    balanca.Ativar();
    // Active does not imply an open port: weighing in this state gives 0 and writes nothing
    // instead of failing.
    EXPECT_TRUE(balanca.Ativo());
    EXPECT_EQ(line->opens, 0);
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 0);
    EXPECT_EQ(line->Writes().size(), 0u);
}

TEST_F(BalancaTest, PriceOnADriverWithoutItNamesTheModel) {
    balanca.SetModelo(balFilizola);
    // The error must not leave an inactive scale activated or its port open.
    EXPECT_EQ(ErrorOf([&] { balanca.EnviarPrecoKg(10000, 1000); }), "Modelo Filizola não possui essa funcionalidade");
    EXPECT_FALSE(balanca.Ativo());
    EXPECT_FALSE(line->IsOpen());
}

TEST_F(BalancaTest, ActivationClearsTheLastReading) {
    balanca.SetModelo(balFilizola);
    line->responder = [](const std::string&) {
        return std::string(
            "\x02"
            "01500\x03");
    };
    balanca.LePeso(1000);
    ASSERT_DOUBLE_EQ(balanca.UltimoPesoLido(), 1.5);
    // Closing keeps the last reading but activating drops weight and reply, so an old value cannot
    // pass for one of the new session.
    balanca.Ativar();
    EXPECT_DOUBLE_EQ(balanca.UltimoPesoLido(), 0);
    EXPECT_EQ(balanca.UltimaResposta(), "");
}

TEST_F(BalancaTest, TraceGoesToTheCallbackAndToTheFileUnlessTheCallbackHandledIt) {
    balanca.SetModelo(balFilizola);
    line->responder = [](const std::string&) {
        return std::string(
            "\x02"
            "01500\x03");
    };
    balanca.LePeso(1000);  // no trace target: nothing to see, nothing to fail

    const std::string arquivo = ::testing::TempDir() + "qb_trace_" + std::to_string(::getpid()) + ".log";
    // The file is read as a whole below, so lines left by an earlier run would spoil the checks.
    std::remove(arquivo.c_str());
    std::vector<std::string> linhas;
    bool tratar = true;
    balanca.BAL().SetArqLOG(arquivo);
    balanca.BAL().SetOnGravarLog([&](const std::string& l, bool& tratado) {
        linhas.push_back(l);
        // The callback answers through this flag: true means handled and keeps the line out of the
        // file. It reads tratar by reference, so changing that variable later is enough to switch
        // behaviour.
        tratado = tratar;
    });
    // The trace spells control bytes as names in brackets, so the raw STX and ETX never match
    // here.
    auto contemResposta = [](const std::string& texto) { return texto.find("[STX]01500[ETX]") != std::string::npos; };
    auto conteudo = [&] {
        // A file that does not exist reads as empty, which suits the handled case.
        std::ifstream in(arquivo, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    balanca.LePeso(1000);
    EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), contemResposta));
    EXPECT_EQ(conteudo(), "");  // handled by the callback: no file line

    tratar = false;
    balanca.LePeso(1000);
    EXPECT_TRUE(contemResposta(conteudo()));
    std::remove(arquivo.c_str());
}

}  // namespace
}  // namespace qb::scale
