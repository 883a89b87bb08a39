/*
 * Sorts the text after the last STX by its two-character state and converts a number only for S+.
 */
#include "scale/drivers/balanca_toledo_bcs21.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaToledoBCS21::TBalancaToledoBCS21(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Toledo BCS21"; }

double TBalancaToledoBCS21::InterpretarRepostaPeso(const std::string& aResposta) {
    if (aResposta.empty()) return kPesoSemPeso;
    const int s = LastPos(std::string_view(&STX, 1), aResposta);
    // With no CR after the STX this is 0, and the text runs to the end of the reply.
    const int e = Pos(std::string_view(&CR, 1), aResposta, s + 1);
    const std::string texto = NormalizeSeparators(Trimmed(
        e > 0 ? Slice(aResposta, s + 1, e - s - 1) : Slice(aResposta, s + 1, static_cast<int>(aResposta.size()))));
    const std::string estado = Upper(Slice(texto, 1, 2));
    // No divisor applies: "S+0001.500" gives 1.5. An unreadable number is a communication error,
    // while an unknown state below means no weight.
    if (estado == "S+") return ToDecimal(Slice(texto, 3, 8)).value_or(kPesoErroComunicacao);
    if (estado == "S-") return kPesoNegativo;
    if (estado == "D+" || estado == "D-") return kPesoInstavel;
    return kPesoSemPeso;
}

}  // namespace qb::scale
