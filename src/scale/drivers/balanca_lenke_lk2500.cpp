/*
 * Cuts one frame out of what the scale streams, reads its number and then lets the two status
 * letters replace that number with a status code.
 */
#include "scale/drivers/balanca_lenke_lk2500.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaLenkeLK2500::TBalancaLenkeLK2500(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Lenke LK2500"; }

// The LK2500 sends by itself.
void TBalancaLenkeLK2500::SolicitarPeso() {}

double TBalancaLenkeLK2500::InterpretarRepostaPeso(const std::string& aResposta) {
    const int s = Pos(std::string_view(&STX, 1), aResposta);
    // The search starts after the STX, so a CR left over from an earlier frame does not end this
    // one.
    int e = Pos(std::string_view(&CR, 1), aResposta, s + 1);
    if (e == 0) e = static_cast<int>(aResposta.size()) + 1;
    const std::string frame = Slice(aResposta, s, e - s);
    std::string texto = Trimmed(Slice(frame, s, 8));
    if (Contains(frame, "MN")) texto = Negated(texto);
    if (texto.empty()) return kPesoSemPeso;
    const auto peso = ToWeight(texto, 1000);
    if (!peso) return kPesoSemPeso;
    // The status counts once the number is readable: a moving frame with bad digits gives
    // kPesoSemPeso.
    const std::string status = Upper(Slice(frame, 9, 2));
    if (status == "MP") return kPesoInstavel;
    if (status == "MN") return kPesoNegativo;
    return *peso;
}

}  // namespace qb::scale
