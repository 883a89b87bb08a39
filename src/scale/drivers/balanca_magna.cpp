/*
 * Requests a weight with "P" and cuts the number out of the last tabbed field, from its first
 * blank up to the "k" of the unit.
 */
#include "scale/drivers/balanca_magna.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaMagna::TBalancaMagna(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Magna"; }

void TBalancaMagna::SolicitarPeso() { SendRequest(*fpDevice, "P"); }

double TBalancaMagna::InterpretarRepostaPeso(const std::string& aResposta) {
    const int c = LastPos(std::string_view(&CR, 1), aResposta);
    const int t = LastPos(std::string_view(&TAB, 1), aResposta);
    std::string texto = Slice(aResposta, t, c - 1);
    const int b = Pos(" ", texto);
    const int k = Contains(texto, "k") ? Pos("k", texto) : static_cast<int>(texto.size());
    // In TAB and " 1.250kg", b is 2 and k is 8, which leaves " 1.250".
    texto = NormalizeSeparators(Slice(texto, b, k - b));
    if (texto.empty()) return kPesoSemPeso;
    // longer fields carry more than the weight: only the first six count
    if (texto.size() <= 10) {
        if (auto peso = ToWeight(texto, 1000)) return *peso;
    } else if (auto peso = ToDecimal(texto.substr(0, 6))) {
        return *peso / 1000;
    }
    // Reached when the number is unreadable; "N" is the one status letter passed here.
    return StatusLetters(texto, "N", kPesoSemPeso);
}

}  // namespace qb::scale
