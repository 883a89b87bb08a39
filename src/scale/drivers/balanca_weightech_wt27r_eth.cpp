/*
 * Reads fixed columns of the trimmed reply, testing the status marks before it converts the
 * weight.
 */
#include "scale/drivers/balanca_weightech_wt27r_eth.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaWeightechWT27R_ETH::TBalancaWeightechWT27R_ETH(TBalanca* owner) : TBalancaClass(owner) {
    fpModeloStr = "WeightechWT27R_ETH";
}

double TBalancaWeightechWT27R_ETH::InterpretarRepostaPeso(const std::string& aResposta) {
    const std::string t = Trimmed(aResposta);
    if (t.empty()) return kPesoSemPeso;
    if (t.front() == 'I') return kPesoInstavel;
    // Padding on the left makes index 8 exist; in a shorter reply it is the last character, so
    // "12-" is negative.
    const std::string alinhado = t.size() < 9 ? std::string(9 - t.size(), ' ') + t : t;
    if (alinhado[8] == '-') return kPesoNegativo;
    const std::string textoPeso = Trimmed(Slice(t, 10, 6));
    // The field must still have six characters after trimming; one padded with blanks gives no
    // weight.
    if (textoPeso.size() != 6) return kPesoSemPeso;
    // Must come before the conversion, which could turn this mark into 999.999.
    if (textoPeso == "999999") return kPesoSobrecarga;
    // a weight without a decimal point is in grams unless the unit says kg
    int divisor = 1000;
    // The digits 001500 give 1.5, or 1500 when the unit is kg.
    if (textoPeso.find(LocaleDecimalSeparator()) != std::string::npos || Lower(Trimmed(Slice(t, 4, 2))) == "kg")
        divisor = 1;
    const auto peso = ToDecimal(NormalizeSeparators(textoPeso));
    return peso ? *peso / divisor : kPesoSemPeso;
}

}  // namespace qb::scale
