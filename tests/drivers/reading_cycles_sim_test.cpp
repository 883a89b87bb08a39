// Every further model through the scale component, on a scripted port that
// answers with the simulator's frames: the request bytes, the cycle, and what
// the driver makes of a stable, moving, negative and overweight scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "drivers/driver_test_support.h"
#include "drivers/scripted_scale.h"
#include "model_frames.h"

namespace qb::scale {
namespace {

using sim::Reading;
using test::FakeSerialLine;
using test::ScriptedScaleTest;
using Kind = Reading::Kind;

enum class Ciclo { Unico, AteResponder, Escutando };

struct Modelo {
    TBalancaModelo modelo;
    Ciclo ciclo;
    std::vector<std::string> pedido;  // port events of one request
    double estavel, instavel, negativo, sobrecarga;
};

const std::vector<std::string> kENQ = {"purge", "write:\x05"};
const std::vector<std::string> kNada = {};

// Weight on the platter: 1.5 kg. Values that are no weight by design:
// Toledo 9091 reports grams unchanged for a frame that is not the documented
// continuous frame; Marte reads through the generic PosIni/PosFim window,
// which is empty in this program (0).
const Modelo kModelos[] = {
    {balToledo2090, Ciclo::Unico, {"write:\x05"}, 1.5, 1.5, -1.5, -10},
    {balToledo2180, Ciclo::Unico, kENQ, 1.5, -1, -1.5, 0},
    {balUrano, Ciclo::AteResponder, kENQ, 1.5, -1, -2, 0},
    {balLucasTec, Ciclo::Unico, kENQ, 1.5, -1, -2, 1.5},
    {balMagna, Ciclo::Unico, {"purge", "write:P"}, 1.5, 0, -2, 0},
    {balDigitron, Ciclo::Unico, kENQ, 1.5, -1, -2, -10},
    {balMagellan, Ciclo::Unico, {"purge", "write:W"}, 1.5, -1, -2, -10},
    {balUranoPOP, Ciclo::Unico, kENQ, 1.5, -1, -2, 0},
    {balLider, Ciclo::Escutando, kNada, 1.5, -1, -1.5, 1.5},
    {balRinnert, Ciclo::AteResponder, kENQ, 1.5, -1, -2, -10},
    {balMuller, Ciclo::AteResponder, kENQ, 1.5, -1, -2, -10},
    {balSaturno, Ciclo::Unico, kENQ, 1.5, -1, -2, -10},
    {balAFTS, Ciclo::Unico, kENQ, 1.5, -1, -2, -10},
    {balLibratek, Ciclo::Escutando, kNada, 1.5, -1, -2, -10},
    {balMicheletti, Ciclo::Unico, kENQ, 1.5, 1.5, -1.5, 1.5},
    {balAlfa, Ciclo::Unico, kENQ, 1.5, -1, -2, -10},
    {balToledo9091_8530_8540, Ciclo::Unico, kENQ, 1500, 1500, 1500, 1500},
    {balWeightechWT1000, Ciclo::AteResponder, kENQ, 1.5, -1, -1.5, 0},
    {balMarelCG62XL, Ciclo::AteResponder, kENQ, 1.5, -1, -2, -10},
    {balWeightechWT3000_ABS, Ciclo::AteResponder, kENQ, 1.5, -1, -1.5, 0},
    {balToledo2090N, Ciclo::Unico, kENQ, 1.5, -1, -2, -10},
    {balToledoBCS21, Ciclo::Unico, kENQ, 1.5, -1, -2, 1.5},
    {balPrecision, Ciclo::Unico, kNada, 1.5, -1, -2, 1.5},
    {balDigitron_UL, Ciclo::Unico, kENQ, 1.5, -1, -2, -10},
    {balLibratekWT3000IR, Ciclo::Unico, kENQ, 1.5, -1, -2, -10},
    {balToledoTi420, Ciclo::Unico, kENQ, 1.5, -1, -1.5, 0},
    {balWeightechWT27R_ETH, Ciclo::Unico, kENQ, 1.5, -1, -2, -10},
    {balCapital, Ciclo::Unico, kENQ, 1.5, 1.5, -1.5, 1.5},
    {balMarte, Ciclo::Unico, {"purge", "write:\x05", "purge", "write:D05"}, 0, 0, 0, 0},
    {balLenkeLK2500, Ciclo::Unico, kNada, 1.5, -1, -2, 1.5},
    {balWeighTRUTest, Ciclo::AteResponder, {"purge", "write:{RW}"}, 1.5, -1, -1.5, 1.5},
    {balUranoUDC, Ciclo::AteResponder, {"purge", "write:\x04"}, 1.5, -1, -2, 0},
};

class ReadingCycles : public ScriptedScaleTest {
protected:
    // Puts the simulator's frame for `kind` on the scripted port: as the answer
    // to the model's request, or sent over and over by a scale that streams.
    void Serve(const Modelo& m, Kind kind) {
        const std::string nome(kModelNames[m.modelo]);
        const sim::ModelFrames* frames = sim::FindModelFrames(nome);
        ASSERT_NE(frames, nullptr) << nome;
        Reading reading;
        reading.kind = kind;
        reading.kg = 1.5;
        const std::string frame = frames->frame(reading);
        const std::string pedido(frames->request);
        FakeSerialLine& s = FakeSerialLine::Current();
        if (pedido.empty())
            s.repeat = frame;
        else
            s.responder = [frame, pedido](const std::string& escrito) { return escrito == pedido ? frame : ""; };
    }

    double Read(const Modelo& m, Kind kind) {
        scale->SetModelo(m.modelo);
        scale->Ativar();
        FakeSerialLine::Reset().clock = &clock;
        Serve(m, kind);
        return scale->LePeso(1000);
    }
};

TEST_F(ReadingCycles, EveryFurtherModelAsksOnceAndReadsAStableWeight) {
    for (const auto& m : kModelos) {
        SCOPED_TRACE(kModelNames[m.modelo]);
        EXPECT_DOUBLE_EQ(Read(m, Kind::Stable), m.estavel);
        if (m.modelo != balLibratek) {
            EXPECT_EQ(FakeSerialLine::Current().events, m.pedido);
        }
        scale->Desativar();
    }
}

TEST_F(ReadingCycles, OnACommaMachineOnlySaturnoLosesItsPointWeight) {
    SetRegionalForTesting(test::RegionalWith(','));
    for (const auto& m : kModelos) {
        SCOPED_TRACE(kModelNames[m.modelo]);
        // Saturno reads with the machine's own separator only, by design
        EXPECT_DOUBLE_EQ(Read(m, Kind::Stable), m.modelo == balSaturno ? 0 : m.estavel);
        scale->Desativar();
    }
}

TEST_F(ReadingCycles, MovingNegativeAndOverweightScales) {
    for (const auto& m : kModelos) {
        SCOPED_TRACE(kModelNames[m.modelo]);
        EXPECT_DOUBLE_EQ(Read(m, Kind::Negative), m.negativo);
        scale->Desativar();
        EXPECT_DOUBLE_EQ(Read(m, Kind::Overweight), m.sobrecarga);
        scale->Desativar();
    }
}

TEST_F(ReadingCycles, AMovingScaleIsAskedAgainOnlyByTheAskUntilAnsweredModels) {
    for (const auto& m : kModelos) {
        SCOPED_TRACE(kModelNames[m.modelo]);
        EXPECT_DOUBLE_EQ(Read(m, Kind::Unstable), m.instavel);
        const size_t pedidos = FakeSerialLine::Current().Writes().size();
        const auto porPedido = static_cast<size_t>(
            std::count_if(m.pedido.begin(), m.pedido.end(), [](const std::string& e) { return e != "purge"; }));
        switch (m.ciclo) {
            case Ciclo::Unico:
                EXPECT_EQ(pedidos, porPedido);
                break;
            case Ciclo::AteResponder:
                EXPECT_GT(pedidos, porPedido);
                break;
            case Ciclo::Escutando:
                EXPECT_EQ(pedidos, 0u);
                break;
        }
        scale->Desativar();
    }
}

}  // namespace
}  // namespace qb::scale
