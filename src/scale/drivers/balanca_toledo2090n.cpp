/*
 * Stores the frame without its ETX in fpUltimaResposta, then weighs the status character against
 * the tare before it lets the weight through.
 */
#include "scale/drivers/balanca_toledo2090n.h"

#include "scale/drivers/toledo_continuous_frame.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaToledo2090N::TBalancaToledo2090N(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Toledo 2090N"; }

double TBalancaToledo2090N::InterpretarRepostaPeso(const std::string& aResposta) {
    const int s = Pos(std::string_view(&STX, 1), aResposta);
    int e = Pos(std::string_view(&ETX, 1), aResposta, s + 1);
    // Without an ETX the frame runs to the end of the reply; e goes one past the last character so
    // that e - s still counts it.
    if (e == 0) e = static_cast<int>(aResposta.size()) + 1;
    fpUltimaResposta = Slice(aResposta, s, e - s);
    // With STX at 1, the weight fills 5 to 10 and the tare 11 to 16.
    const std::string textoPeso = Trimmed(Slice(aResposta, s + 4, 6));
    const std::string textoTara = Trimmed(Slice(aResposta, s + 10, 6));
    if (textoPeso.empty()) return kPesoSemPeso;
    const auto peso = ToWeight(NormalizeSeparators(textoPeso), 1000);
    const auto tara = ToDecimal(textoTara);
    if (!peso || !tara) return kPesoSemPeso;
    // the status letters mean other things while a tare is set
    const char byteStatus = CharAt(aResposta, 3);
    const char status = Lower(Slice(aResposta, 3, 1)).c_str()[0];
    const bool letraConhecida = status == 'x' || status == 'r' || status == 's' || status == 'y';
    // The letters must be kept out of the bit test: "s" is 0x73, whose bit 1 would report negative
    // instead of overload.
    if (!letraConhecida)
        if (const auto codigo = StatusWordBCode(byteStatus)) return *codigo;
    if (*tara <= 0) {
        if (status == 'x') return kPesoInstavel;
        if (status == 'r') return kPesoNegativo;
        if (status == 's') return kPesoSobrecarga;
    } else {
        if (status == 'y') return kPesoInstavel;
        if (status == 's') return kPesoSemPeso;
    }
    // A letter without a case in its branch ends here: "r" with a tare set, or "y" without one,
    // gives the plain weight.
    return *peso;
}

}  // namespace qb::scale
