/*
 * Makes a single timed exchange and takes the weight from the first field layout that matches.
 */
#include "scale/drivers/balanca_urano_pop.h"

#include "base/clock.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaUranoPOP::TBalancaUranoPOP(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Urano"; }

// The POP needs longer than the others to answer.
double TBalancaUranoPOP::LePeso(int MillisecTimeOut) {
    // Set beforehand so that a read which stores nothing counts as unstable, not as the previous
    // weight.
    fpUltimoPesoLido = kPesoInstavel;
    SolicitarPeso();
    Clock().Sleep(Milliseconds(600));
    LeSerial(MillisecTimeOut);
    return fpUltimoPesoLido;
}

double TBalancaUranoPOP::InterpretarRepostaPeso(const std::string& aResposta) {
    std::string texto;
    if (const int campo = Pos("PESO L:", aResposta); campo > 0) {
        texto = Slice(aResposta, campo, 16);
        const int p = Pos(":", texto);
        // In "PESO L: 1,500kg" the colon is at 7 and "g" at 15: five characters from 9 give
        // "1,500".
        if (texto.size() > 1) texto = Slice(texto, p + 2, Pos("g", texto) - p - 3);
    } else if (Contains(aResposta, "TARA:")) {
        // Tested before "kg", or the tare would be returned as the weight.
        texto.clear();
    } else if (const int kg = Pos("kg", aResposta); kg > 0) {
        // Takes kg - 7 to kg - 2, leaving out the character next to the unit.
        texto = Slice(aResposta, kg - 7, 6);
    }
    if (texto.empty()) return kPesoSemPeso;
    return WeightOrStatus(NormalizeSeparators(texto), 1000, "IN", kPesoSemPeso);
}

}  // namespace qb::scale
