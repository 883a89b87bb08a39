/*
 * Cuts the text between the last "E" of a reply and the CR after it, and reads that as a decimal
 * number; empty or unreadable text gives kPesoSemPeso.
 */
#include "scale/drivers/balanca_capital.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaCapital::TBalancaCapital(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Capital"; }

double TBalancaCapital::InterpretarRepostaPeso(const std::string& aResposta) {
    const int s = LastPos("E", aResposta);
    // With "E012.34x" and CR, s is 1 and e is 9, so six characters from position 2 give "012.34".
    const int e = Pos(std::string_view(&CR, 1), aResposta, s + 1);
    // the character just before the CR is no part of the weight
    const std::string texto = e > 0 ? Trimmed(Slice(aResposta, s + 1, e - s - 2))
                                    : Trimmed(Slice(aResposta, s + 1, static_cast<int>(aResposta.size())));
    if (texto.empty()) return kPesoSemPeso;
    return ToDecimal(NormalizeSeparators(texto)).value_or(kPesoSemPeso);
}

}  // namespace qb::scale
