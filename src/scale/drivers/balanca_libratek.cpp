#include "scale/drivers/balanca_libratek.h"

#include <chrono>
#include <string>

#include "base/clock.h"
#include "scale/drivers/libratek_frame.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {
namespace {

// The weight window of an ST frame: the sign and eight characters. The read
// keeps it whatever window the model selection carried over from the driver
// before (0 and 0 in this program, which would leave no weight to read).
constexpr int kJanelaInicio = 7;
constexpr int kJanelaFim = 9;

}  // namespace

TBalancaLibratek::TBalancaLibratek(TBalanca* owner) : TBalancaClass(owner) {
    fpModeloStr = "Libratek";
    fPosIni = kJanelaInicio;
    fPosFim = kJanelaFim;
}

// The Libratek sends by itself.
void TBalancaLibratek::SolicitarPeso() {}

// Listens until a positive weight arrives or the time runs out. The last read
// gets only what is left of the time and often ends in a time-out between two
// frames: the scale did answer, so the last frame's reading stands then.
double TBalancaLibratek::LePeso(int MillisecTimeOut) {
    using namespace std::chrono;
    double leitura = kPesoSemPeso;
    double leituraDoUltimoFrame = kPesoSemPeso;
    std::string ultimoFrame;
    fpUltimaResposta.clear();
    const auto prazo = Clock().SteadyNow() + milliseconds(MillisecTimeOut);
    while (leitura <= 0) {
        const auto resta = duration_cast<milliseconds>(prazo - Clock().SteadyNow()).count();
        if (resta <= 0) break;
        LeSerial(static_cast<int>(resta));
        leitura = fpUltimoPesoLido;
        if (!fpUltimaResposta.empty()) {
            ultimoFrame = fpUltimaResposta;
            leituraDoUltimoFrame = leitura;
        }
    }
    if (fpUltimaResposta.empty() && !ultimoFrame.empty()) {
        fpUltimaResposta = ultimoFrame;
        fpUltimoPesoLido = leitura = leituraDoUltimoFrame;
    }
    return leitura;
}

void TBalancaLibratek::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = kPesoSemPeso;
    fpUltimaResposta.clear();
    try {
        fpUltimaResposta = fpDevice->LeString(MillisecTimeOut);
        const std::string textoPeso = NormalizeSeparators(Trimmed(Slice(fpUltimaResposta, kJanelaInicio, kJanelaFim)));
        fpUltimoPesoLido = InterpretarFrameLibratek(fpUltimaResposta, textoPeso, fpUltimaResposta, kPesoSemPeso);
    } catch (...) {
        fpUltimoPesoLido = kPesoErroComunicacao;
    }
}

}  // namespace qb::scale
