#include "scale/drivers/balanca_digitron_ul.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {
namespace {

// The scale streams its frames: the bytes before the last CR, from the CR
// before it (a frame cut at the start of the read is skipped when a complete
// one follows).
std::string UltimoQuadroCompleto(const std::string& resposta) {
    const size_t fim = resposta.find_last_of(CR);
    const size_t anterior = fim == 0 ? std::string::npos : resposta.find_last_of(CR, fim - 1);
    const size_t inicio = anterior == std::string::npos ? 0 : anterior + 1;
    return resposta.substr(inicio, fim - inicio);
}

}  // namespace

TBalancaDigitron_UL::TBalancaDigitron_UL(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Digitron_UL"; }

double TBalancaDigitron_UL::InterpretarRepostaPeso(const std::string& aResposta) {
    if (aResposta.empty()) return kPesoErroComunicacao;
    const bool temQuadro = Contains(aResposta, std::string_view(&CR, 1));
    const std::string quadro = temQuadro ? UltimoQuadroCompleto(aResposta) : aResposta;
    // a complete frame led by "D" counts pieces
    if (temQuadro && !quadro.empty() && quadro.front() == 'D') return kPesoSemPeso;
    std::string texto = Slice(quadro, 1, 8);
    // the markers that may lead the weight, each at most once and in this order
    for (char marca : {'D', 'E', 'F', '@'})
        if (!texto.empty() && texto.front() == marca) texto.erase(0, 1);
    if (texto.empty()) return kPesoErroComunicacao;
    return WeightOrStatus(NormalizeSeparators(texto), 100, "INS", kPesoErroComunicacao);
}

}  // namespace qb::scale
