#include "scale/drivers/balanca_alfa.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaAlfa::TBalancaAlfa(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Alfa"; }

double TBalancaAlfa::InterpretarRepostaPeso(const std::string& aResposta) {
    const std::string texto = Slice(Slice(aResposta, 1, 10), 5, 6);
    if (texto.empty()) return kPesoSemPeso;
    if (auto peso = ToWeight(NormalizeSeparators(texto), 100)) return *peso;
    // the status letter leads the whole frame, not the weight field
    return StatusLetters(aResposta, "INS", kPesoSemPeso);
}

}  // namespace qb::scale
