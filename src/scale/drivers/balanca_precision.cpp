/*
 * Cuts one frame out of the stream, reads its six-character number and then lets the leading
 * character choose between that number and a status code.
 */
#include "scale/drivers/balanca_precision.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaPrecision::TBalancaPrecision(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Precision"; }

// The Precision sends by itself.
void TBalancaPrecision::SolicitarPeso() {}

double TBalancaPrecision::InterpretarRepostaPeso(const std::string& aResposta) {
    const int s = Pos(std::string_view(&STX, 1), aResposta);
    int e = Pos(std::string_view(&CR, 1), aResposta, s + 1);
    if (e == 0) e = static_cast<int>(aResposta.size()) + 1;
    const std::string frame = Slice(aResposta, s, e - s);
    // An empty frame gives '\0' here, since c_str() of an empty string still ends in a terminator.
    const char status = Upper(Slice(frame, 1, 1)).c_str()[0];
    std::string texto = Trimmed(Slice(frame, s + 2, 6));
    // H, I, L, M and T lead a weight below zero
    if (status != '\0' && Contains("HILMT", std::string_view(&status, 1))) texto = Negated(texto);
    if (texto.empty()) return kPesoSemPeso;
    const auto peso = ToWeight(texto, 1000);
    // Checked before the status, so an "A" frame with unreadable digits gives kPesoSemPeso, not
    // kPesoInstavel.
    if (!peso) return kPesoSemPeso;
    switch (status) {
        case 'G':
        case 'F':
            return kPesoSemPeso;
        case 'A':
        case '@':
            return kPesoInstavel;
        case 'H':
        case 'T':
        case 'M':
        case 'L':
        case 'I':
            return kPesoNegativo;
        // A leading STX matches no case above, so the weight itself is returned.
        default:
            return *peso;
    }
}

}  // namespace qb::scale
