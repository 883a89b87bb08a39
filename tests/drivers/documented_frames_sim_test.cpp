// The frames that the makers' manuals document, as the simulator sends them,
// read through the scale component on a scripted port: what a real scale on
// the counter sends must give its true weight, or the state it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/scripted_scale.h"
#include "model_frames.h"

namespace qb::scale {
namespace {

using sim::Reading;
using test::FakeSerialLine;
using test::ScriptedScaleTest;
using Kind = Reading::Kind;

struct Quadro {
    const char* simulador;  // the simulator's frame
    TBalancaModelo modelo;  // the model configured in the program
    double estavel, instavel, negativo, sobrecarga;
};

// 1.5 kg on the platter.
const Quadro kQuadros[] = {
    {"ToledoContinuous", balToledo, 1.5, -1, -2, -10},
    {"Toledo9091Continuous", balToledo9091_8530_8540, 1.5, -1, -2, -10},
    {"ToledoPrix", balToledo, 1.5, -1, -2, -10},
    {"ToledoPrt3", balToledo, 1.5, -1, -2, -10},
    {"LibratekSigned", balLibratek, 1.5, -1, -2, -10},
    {"LibratekWT3000IRSigned", balLibratekWT3000IR, 1.5, -1, -2, -10},
    {"Digitron_ULStream", balDigitron_UL, 1.5, -1, -2, -10},
    {"MagellanStatus", balMagellan, 1.5, -1, -2, -10},
};

class DocumentedFrames : public ScriptedScaleTest {
protected:
    // The simulator's frame for the reading, as the answer to the model's
    // request, or sent over and over by a scale that sends on its own.
    double Read(const Quadro& q, const Reading& reading) {
        const sim::ModelFrames* frames = sim::FindModelFrames(q.simulador);
        EXPECT_NE(frames, nullptr) << q.simulador;
        if (frames == nullptr) return 0;
        scale->SetModelo(q.modelo);
        scale->Ativar();
        FakeSerialLine& s = FakeSerialLine::Reset();
        s.clock = &clock;
        const std::string frame = frames->frame(reading);
        const std::string pedido(frames->request);
        if (pedido.empty())
            s.repeat = frame;
        else
            s.responder = [frame, pedido](const std::string& escrito) { return escrito == pedido ? frame : ""; };
        const double peso = scale->LePeso(1000);
        scale->Desativar();
        return peso;
    }

    double Read(const Quadro& q, Kind kind) {
        Reading reading;
        reading.kind = kind;
        reading.kg = 1.5;
        return Read(q, reading);
    }
};

TEST_F(DocumentedFrames, EveryStateReadsAsTheScaleReportsIt) {
    for (const Quadro& q : kQuadros) {
        SCOPED_TRACE(q.simulador);
        EXPECT_DOUBLE_EQ(Read(q, Kind::Stable), q.estavel);
        EXPECT_DOUBLE_EQ(Read(q, Kind::Unstable), q.instavel);
        EXPECT_DOUBLE_EQ(Read(q, Kind::Negative), q.negativo);
        EXPECT_DOUBLE_EQ(Read(q, Kind::Overweight), q.sobrecarga);
    }
}

// Every decimal code and increment of status word A, with and without the
// checksum byte, for both drivers that read the continuous frame.
TEST_F(DocumentedFrames, TheContinuousFrameCarriesItsOwnDecimalPlaces) {
    const Quadro* continuos[] = {&kQuadros[0], &kQuadros[1]};
    for (const Quadro* q : continuos)
        for (int casas = 1; casas <= 4; ++casas)
            for (int incremento : {1, 2, 5})
                for (bool checksum : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << q->simulador << " casas " << casas << " incremento "
                                                      << incremento << " checksum " << checksum);
                    Reading r;
                    r.kg = 12.34;
                    r.decimals = casas;
                    r.increment = incremento;
                    r.checksum = checksum;
                    // 12.34 kg at one decimal place shows 12.3
                    EXPECT_NEAR(Read(*q, r), casas == 1 ? 12.3 : 12.34, 1e-9);
                }
}

TEST_F(DocumentedFrames, DigitronUlCountingModeIsNoWeight) {
    Reading pecas;
    pecas.kg = 12;
    pecas.counting = true;
    EXPECT_DOUBLE_EQ(Read(kQuadros[6], pecas), 0);
}

}  // namespace
}  // namespace qb::scale
