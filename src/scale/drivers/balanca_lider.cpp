/*
 * Picks one frame out of a stream that may hold several, strips its marks and lets its last letter
 * decide: "E" returns the number, "I" returns kPesoInstavel, and other endings give kPesoSemPeso.
 */
#include "scale/drivers/balanca_lider.h"

#include <algorithm>

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaLider::TBalancaLider(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Lider"; }

// The Lider sends its frames by itself.
void TBalancaLider::SolicitarPeso() {}

double TBalancaLider::LePeso(int MillisecTimeOut) { return AguardarRespostaPeso(MillisecTimeOut, false); }

double TBalancaLider::InterpretarRepostaPeso(const std::string& aResposta) {
    // the last complete frame ends in "E" (stable) or "I" (moving) and STX
    const std::string maiusculas = Upper(aResposta);
    // "E" is searched through the whole reply first, so a stable frame wins even when a moving one
    // came after it.
    int p = LastPos(std::string{'E', STX}, maiusculas);
    if (p == 0) p = LastPos(std::string{'I', STX}, maiusculas);
    std::string texto = aResposta;
    if (p > 0) {
        texto = Slice(aResposta, 1, p + 1);
        if (const int soh = LastPos(std::string_view(&SOH, 1), texto); soh > 0)
            texto = texto.substr(static_cast<size_t>(soh) - 1);
    }
    if (!texto.empty() && texto.front() == SOH) texto.erase(0, 1);
    if (!texto.empty() && texto.back() == STX) texto.pop_back();
    // Blank padding becomes leading zeros: "  1.25E" turns into "001.25E", which reads as 1.25.
    std::replace(texto.begin(), texto.end(), ' ', '0');
    texto = NormalizeSeparators(texto);
    if (texto.empty()) return kPesoSemPeso;
    const char ultimo = Upper(texto.substr(texto.size() - 1))[0];
    if (ultimo == 'E') return ToDecimal(texto.substr(0, texto.size() - 1)).value_or(kPesoSemPeso);
    if (ultimo == 'I') return kPesoInstavel;
    return kPesoSemPeso;
}

}  // namespace qb::scale
