// Reading cycles of the further drivers on a scripted port: repeated requests,
// multi-line reads, the listening loops and the bytes-waiting read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drivers/driver_test_support.h"
#include "drivers/scripted_scale.h"

namespace qb::scale {
namespace {

using test::FakeSerialLine;
using test::ScriptedScaleTest;

class Cycles : public ScriptedScaleTest {
protected:
    // Opens the model and forgets the events of the opening.
    void Open(TBalancaModelo modelo) {
        scale->SetModelo(modelo);
        scale->Ativar();
        S().ForgetEvents();
    }
    static FakeSerialLine& S() { return FakeSerialLine::Current(); }
};

TEST_F(Cycles, UranoAsksAgainWhileTheWeightMoves) {
    Open(balUrano);
    int pedidos = 0;
    S().responder = [&](const std::string&) { return ++pedidos < 3 ? "  PESO L: 1.400kg" : "PESO L: 1.500kg"; };
    EXPECT_DOUBLE_EQ(scale->LePeso(5000), 1.5);
    EXPECT_EQ(S().Writes(), (std::vector<std::string>{"\x05", "\x05", "\x05"}));
}

TEST_F(Cycles, ToledoFiveLineReadNeedsTheLastThreeToAgree) {
    struct {
        const char* linhas;
        double esperado;
        const char* resposta;
    } casos[] = {
        {"`009.999\r`008.888\r`001.500\r`001.500\r`001.500\r", 1.5, "`001.500"},  // first two not compared
        {"`001.500\r`001.500\r`001.500\r`001.600\r`001.500\r", -1, "`001.500"},
        {"`001.500\r`001.500\r", -9, "`001.500"},  // the third line never comes
    };
    for (auto modelo : {balToledo2180, balToledoTi420}) {
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(kModelNames[modelo]) + " " + c.linhas);
            Open(modelo);
            S().responder = [&](const std::string&) { return std::string(c.linhas); };
            EXPECT_DOUBLE_EQ(scale->LePeso(1000), c.esperado);
            EXPECT_EQ(scale->UltimaResposta(), c.resposta);
            scale->Desativar();
        }
    }
}

TEST_F(Cycles, LucasTecKeepsTheErrorTextAsTheReplyWhenALineNeverComes) {
    const std::string linha = "\x02PB 2.350 kg B 0.000 kg T 2.350 kg L \r";
    Open(balLucasTec);
    S().responder = [&](const std::string&) { return linha + linha + linha + linha; };
    EXPECT_DOUBLE_EQ(scale->LePeso(1000), 2.35);
    S().responder = [&](const std::string&) { return linha + linha + linha; };
    EXPECT_DOUBLE_EQ(scale->LePeso(1000), -9);
    EXPECT_EQ(scale->UltimaResposta(), "Communication error 9997: Timeout during operation");
}

// The line-read models get the time-out for all their lines together, on top
// of the 200 ms pause after the request, whatever the scale sends.
TEST_F(Cycles, LineReadModelsEndTheirWeighingAtTheTimeOut) {
    struct Escala {
        const char* nome;
        void (*preparar)(FakeSerialLine&);
    } escalas[] = {
        // lines that end in LF only: a CR never comes
        {"streams LF lines", [](FakeSerialLine& s) { s.repeat = "`001.500\n"; }},
        {"trickles a byte every 100 ms",
         [](FakeSerialLine& s) {
             s.repeat = "0";
             s.frameInterval = Milliseconds(100);
         }},
        // proper lines, but five of them take 1500 ms
        {"slow proper lines",
         [](FakeSerialLine& s) {
             s.frames = {"`001.500\r", "`001.500\r", "`001.500\r", "`001.500\r", "`001.500\r"};
             s.frameInterval = Milliseconds(300);
         }},
    };
    for (auto modelo : {balToledo2180, balToledoTi420, balLucasTec}) {
        for (const auto& e : escalas) {
            SCOPED_TRACE(std::string(kModelNames[modelo]) + ": " + e.nome);
            Open(modelo);
            e.preparar(S());
            const auto antes = clock.ElapsedMs();
            EXPECT_DOUBLE_EQ(scale->LePeso(1000), -9);
            const auto duracao = clock.ElapsedMs() - antes;
            EXPECT_GE(duracao, 1000);
            EXPECT_LE(duracao, 200 + 1000 + 300);  // pause, time-out, one wait past it
            scale->Desativar();
            FakeSerialLine::Reset().clock = &clock;
        }
    }
    // a time-out of 0 leaves the lines the device's own second
    Open(balToledo2180);
    S().frames = {"`001.500\r", "`001.500\r", "`001.500\r", "`001.500\r", "`001.500\r"};
    S().frameInterval = Milliseconds(150);
    EXPECT_DOUBLE_EQ(scale->LePeso(0), 1.5);
}

TEST_F(Cycles, LiderListensWithoutAskingUntilTheWeightSettles) {
    Open(balLider);
    S().frames = {
        "\x01"
        "001.400I\x02",
        "\x01"
        "001.450I\x02",
        "\x01"
        "001.500E\x02"};
    EXPECT_DOUBLE_EQ(scale->LePeso(5000), 1.5);
    EXPECT_TRUE(S().events.empty());
}

TEST_F(Cycles, LibratekListensUntilAPositiveWeightOrTheDeadline) {
    Open(balLibratek);
    // with the window its own constructor chose, an ST frame carries the weight
    scale->SetPosIni(7);
    scale->SetPosFim(9);
    S().frames = {"US,GS,+0001.400kg\r\n", "OL,GS,+0000.000kg\r\n", "ST,GS,+0001.500kg\r\n"};
    EXPECT_DOUBLE_EQ(scale->LePeso(5000), 1.5);
    EXPECT_TRUE(S().events.empty());

    S().repeat = "OL,GS,-0000.000kg\r\n";
    const auto inicio = clock.ElapsedMs();
    EXPECT_DOUBLE_EQ(scale->LePeso(1000), -2);  // every code makes it read again, to the end
    EXPECT_GE(clock.ElapsedMs() - inicio, 1000);

    EXPECT_DOUBLE_EQ(scale->LePeso(0), 0);  // no time: no read
}

TEST_F(Cycles, LibratekKeepsTheLastFramesReadingWhenTheFinalWaitRunsOut) {
    Open(balLibratek);
    S().frames = {"US,GS,+0001.400kg\r\n"};  // then the scale falls silent
    EXPECT_DOUBLE_EQ(scale->LePeso(1000), -1);
    EXPECT_EQ(scale->UltimaResposta(), "US,GS,+0001.400kg\r\n");
    EXPECT_DOUBLE_EQ(scale->UltimoPesoLido(), -1);

    EXPECT_DOUBLE_EQ(scale->LePeso(1000), -9);  // nothing at all came
}

TEST_F(Cycles, LibratekReadsItsOwnWindowWhateverTheModelSelectionCarriedOver) {
    Open(balLibratek);
    ASSERT_EQ(scale->PosIni(), 0);
    S().repeat = "ST,GS,+0001.500,kg\r\n";
    EXPECT_DOUBLE_EQ(scale->LePeso(1000), 1.5);
    S().repeat = "ST,GS,-0001.500,kg\r\n";
    EXPECT_DOUBLE_EQ(scale->LePeso(1000), -2);
}

TEST_F(Cycles, WeighTruTestReadsTheBytesWaitingAndAsksAgainWhileMoving) {
    Open(balWeighTRUTest);
    int pedidos = 0;
    S().responder = [&](const std::string&) { return ++pedidos == 1 ? "[U]" : "[001.500]"; };
    EXPECT_DOUBLE_EQ(scale->LePeso(5000), 1.5);
    EXPECT_EQ(S().Writes(), (std::vector<std::string>{"{RW}", "{RW}"}));
    EXPECT_EQ(scale->UltimaResposta(), "[001.500]");

    S().responder = [](const std::string&) { return "[]"; };
    EXPECT_DOUBLE_EQ(scale->LePeso(5000), -9);

    // the count of waiting bytes is taken modulo 256: 300 waiting, 44 read
    S().responder = [](const std::string&) { return "[001.500]" + std::string(291, ' '); };
    scale->LePeso(5000);
    EXPECT_EQ(scale->UltimaResposta().size(), 44u);
}

TEST_F(Cycles, UranoPopWaitsLongerBeforeItsSingleRead) {
    Open(balUranoPOP);
    S().responder = [](const std::string&) { return "PESO L: 1.500kg"; };
    const auto antes = clock.ElapsedMs();
    EXPECT_DOUBLE_EQ(scale->LePeso(1000), 1.5);
    EXPECT_EQ(clock.ElapsedMs() - antes, 600);  // the answer was there: only the pause took time
    EXPECT_EQ(S().Writes().size(), 1u);

    S().responder = nullptr;  // a scale that never answers
    EXPECT_DOUBLE_EQ(scale->LePeso(1000), -9);
}

}  // namespace
}  // namespace qb::scale
