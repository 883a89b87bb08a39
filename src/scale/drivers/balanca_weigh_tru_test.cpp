#include "scale/drivers/balanca_weigh_tru_test.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

namespace {
constexpr int kEsperaMs = 200;  // the indicator answers at once or not at all
}

TBalancaWeighTRUTest::TBalancaWeighTRUTest(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Weigh TRU-Test"; }

void TBalancaWeighTRUTest::SolicitarPeso() { SendRequest(*fpDevice, "{RW}"); }

double TBalancaWeighTRUTest::LePeso(int MillisecTimeOut) { return AguardarRespostaPeso(MillisecTimeOut, true); }

// Reads what is waiting (or what comes within 200 ms); the time-out passed in
// is not used.
void TBalancaWeighTRUTest::LeSerial(int /*MillisecTimeOut*/) {
    fpUltimoPesoLido = kPesoSemPeso;
    fpUltimaResposta.clear();
    try {
        const int n = fpDevice->BytesParaLer() % 256;
        fpUltimaResposta = n > 0 ? fpDevice->LeString(kEsperaMs, n) : fpDevice->LeString(kEsperaMs);
        std::string texto;
        for (char c : fpUltimaResposta)
            if (c != '[' && c != ']') texto += c;
        if (texto.empty())
            fpUltimoPesoLido = kPesoErroComunicacao;
        else if (texto.front() == 'U')
            fpUltimoPesoLido = kPesoInstavel;
        else
            fpUltimoPesoLido = InterpretarRepostaPeso(texto);
    } catch (...) {
        fpUltimoPesoLido = kPesoErroComunicacao;
    }
}

// The indicator writes its decimal mark as "." or ","; both are read here with
// a local separator, leaving the machine's regional settings alone.
double TBalancaWeighTRUTest::InterpretarRepostaPeso(const std::string& aResposta) {
    if (aResposta.empty()) return kPesoSemPeso;
    return ToDecimal(NormalizeSeparators(aResposta, ','), ',').value_or(kPesoSemPeso);
}

}  // namespace qb::scale
