#include "scale/drivers/balanca_digitron_ul.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaDigitron_UL::TBalancaDigitron_UL(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Digitron_UL"; }

double TBalancaDigitron_UL::InterpretarRepostaPeso(const std::string& aResposta) {
    if (aResposta.empty()) return kPesoErroComunicacao;
    std::string texto = Slice(aResposta, 1, 8);
    // the markers that may lead the weight, each at most once and in this order
    for (char marca : {'D', 'E', 'F', '@'})
        if (!texto.empty() && texto.front() == marca) texto.erase(0, 1);
    if (texto.empty()) return kPesoErroComunicacao;
    return WeightOrStatus(NormalizeSeparators(texto), 100, "INS", kPesoErroComunicacao);
}

}  // namespace qb::scale
