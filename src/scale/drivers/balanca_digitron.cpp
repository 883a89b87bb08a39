/*
 * Reads the weight from the first ten characters of a reply, without STX and whatever follows ETX;
 * a reply with nothing left is a communication error, not an absent weight.
 */
#include "scale/drivers/balanca_digitron.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaDigitron::TBalancaDigitron(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Digitron"; }

double TBalancaDigitron::InterpretarRepostaPeso(const std::string& aResposta) {
    if (aResposta.empty()) return kPesoErroComunicacao;
    std::string texto = Slice(aResposta, 1, 10);
    if (!texto.empty() && texto.front() == STX) texto.erase(0, 1);
    if (const size_t etx = texto.find(ETX); etx != std::string::npos) texto.resize(etx);
    if (texto.empty()) return kPesoErroComunicacao;
    // "001234" is in hundredths and gives 12.34.
    return WeightOrStatus(NormalizeSeparators(texto), 100, "INS", kPesoErroComunicacao);
}

}  // namespace qb::scale
