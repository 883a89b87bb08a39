#include "scale/drivers/balanca_urano.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaUrano::TBalancaUrano(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Urano"; }

double TBalancaUrano::LePeso(int MillisecTimeOut) { return AguardarRespostaPeso(MillisecTimeOut, true); }

double TBalancaUrano::InterpretarRepostaPeso(const std::string& aResposta) {
    int p = Pos(":", aResposta);
    if (p == 0) p = Pos("N0", aResposta);
    // the scale leaves a blank two places before "PESO" while the weight moves
    const int peso = Pos("PESO", aResposta);
    // Without "PESO", or with it in the first two places, the first character is tested instead.
    const char marca = CharAt(aResposta, peso > 2 ? peso - 2 : 1);
    std::string texto;
    if (marca == ' ')
        texto = std::string(1, 'I');
    else if (CharAt(aResposta, p + 1) == '-')
        texto = std::string(1, 'N');
    else
        texto = aResposta;
    // A lone status letter must not be cut. In ": 1,500kg" p is 1 and "g" is at 9, so five
    // characters from 3 give "1,500", without the "k".
    if (texto.size() > 1) texto = Slice(texto, p + 2, Pos("g", texto) - p - 3);
    if (texto.empty()) return kPesoSemPeso;
    return WeightOrStatus(NormalizeSeparators(texto), 1000, "IN", kPesoSemPeso);
}

}  // namespace qb::scale
