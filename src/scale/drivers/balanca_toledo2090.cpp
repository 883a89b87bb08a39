/*
 * Takes the reading from the second line of the reply: the line's length fixes the divisor, and
 * its third character decides between the weight, its negative and overload.
 */
#include "scale/drivers/balanca_toledo2090.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaToledo2090::TBalancaToledo2090(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Toledo 2090"; }

// This scale is asked without clearing the buffers first.
void TBalancaToledo2090::SolicitarPeso() { fpDevice->EnviaString(std::string(1, ENQ)); }

double TBalancaToledo2090::InterpretarRepostaPeso(const std::string& aResposta) {
    if (aResposta.empty()) return kPesoErroComunicacao;
    const auto linhas = SplitLines(aResposta);
    if (linhas.size() < 2) return kPesoErroComunicacao;
    const std::string& linha = linhas[1];
    if (CharAt(linha, 1) != STX && CharAt(linha, 2) != STX) return kPesoErroComunicacao;
    if (linha.size() != 16 && linha.size() != 17) return kPesoErroComunicacao;
    // The weight is at 5 to 11 whether STX came first or second.
    const std::string texto = Slice(linha, 5, 7);
    if (texto.empty()) return kPesoErroComunicacao;
    // A 16-character line divides by 1000 and a 17-character one by 100, so the digits 0001500
    // give 1.5 or 15.
    const auto peso = ToWeight(NormalizeSeparators(texto), linha.size() == 16 ? 1000 : 100);
    if (!peso) return kPesoErroComunicacao;
    // Reached only once the weight has converted: an overload line with an unreadable weight gives
    // the communication error.
    switch (Lower(Slice(linha, 3, 1)).c_str()[0]) {
        case 'r':
            return -*peso;  // a signed reading, not the code -2
        case 's':
            return kPesoSobrecarga;
        default:
            return *peso;
    }
}

}  // namespace qb::scale
