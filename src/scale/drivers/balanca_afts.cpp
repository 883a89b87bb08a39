/*
 * Reads the weight from a fixed slice of the reply, reversing it before it is parsed as a decimal
 * or a status.
 */
#include "scale/drivers/balanca_afts.h"

#include <algorithm>

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaAFTS::TBalancaAFTS(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "AFTS"; }

double TBalancaAFTS::InterpretarRepostaPeso(const std::string& aResposta) {
    // the scale writes its weight backwards
    std::string texto = Trimmed(Slice(Slice(aResposta, 1, 10), 2, 7));
    // For example, "05.21" becomes "12.50".
    std::reverse(texto.begin(), texto.end());
    return DecimalOrStatus(NormalizeSeparators(texto), "INS", kPesoSemPeso);
}

}  // namespace qb::scale
