/*
 * Reads seven fixed characters of the reply as a decimal number; text that is no number gives
 * kPesoSemPeso, and status letters are not looked at here.
 */
#include "scale/drivers/balanca_micheletti.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaMicheletti::TBalancaMicheletti(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Micheletti"; }

double TBalancaMicheletti::InterpretarRepostaPeso(const std::string& aResposta) {
    const std::string texto = Trimmed(Slice(Slice(aResposta, 1, 10), 4, 7));
    return ToDecimal(NormalizeSeparators(texto)).value_or(kPesoSemPeso);
}

}  // namespace qb::scale
