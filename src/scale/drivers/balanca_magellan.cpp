#include "scale/drivers/balanca_magellan.h"

#include <optional>

#include "scale/reading_vocabulary.h"

namespace qb::scale {
namespace {

// The scale's status replies: "?A" in motion, "?B" out of range, "?C" under zero.
std::optional<double> EstadoDaBalanca(const std::string& texto) {
    if (texto == "?A") return kPesoInstavel;
    if (texto == "?B") return kPesoSobrecarga;
    if (texto == "?C") return kPesoNegativo;
    return std::nullopt;
}

}  // namespace

TBalancaMagellan::TBalancaMagellan(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Magellan"; }

void TBalancaMagellan::SolicitarPeso() { SendRequest(*fpDevice, "W"); }

double TBalancaMagellan::InterpretarRepostaPeso(const std::string& aResposta) {
    std::string texto;
    if (aResposta.size() <= 20) {
        const int s = Pos(std::string_view(&STX, 1), aResposta);
        int e = Pos(std::string_view(&ETX, 1), aResposta);
        if (e == 0) e = Pos(std::string_view(&CR, 1), aResposta);
        if (e == 0) e = static_cast<int>(aResposta.size()) + 1;
        texto = Trimmed(Slice(aResposta, s + 1, e - s - 1));
    } else {
        // bit 3 of the ninth character: the scale counts in hundredths from now on
        if (static_cast<unsigned char>(aResposta[8]) & 0x08) fpDecimais = 100;
        texto = Trimmed(Slice(aResposta, 3, 6));
    }
    if (texto.empty()) return kPesoSemPeso;
    if (const auto estado = EstadoDaBalanca(texto)) return *estado;
    // only the point is a decimal mark for this scale; a comma stays as it is
    for (char& c : texto)
        if (c == '.') c = LocaleDecimalSeparator();
    return WeightOrStatus(texto, fpDecimais, "INS", kPesoSemPeso);
}

}  // namespace qb::scale
