/*
 * Reads nine fixed characters of the last frame in a reply, and keeps that frame in
 * fpUltimaResposta before judging it, so an empty reply replaces the stored one too.
 */
#include "scale/drivers/balanca_marel_cg62xl.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaMarelCG62XL::TBalancaMarelCG62XL(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Marel"; }

double TBalancaMarelCG62XL::LePeso(int MillisecTimeOut) { return AguardarRespostaPeso(MillisecTimeOut, true); }

double TBalancaMarelCG62XL::InterpretarRepostaPeso(const std::string& aResposta) {
    const int s = LastPos(std::string_view(&STX, 1), aResposta);
    fpUltimaResposta = Slice(aResposta, s, static_cast<int>(aResposta.size()));
    if (aResposta.empty()) return kPesoErroComunicacao;
    // With STX at 1, the field is characters 15 to 23.
    const std::string texto = Trimmed(Slice(aResposta, s + 14, 9));
    return WeightOrStatus(NormalizeSeparators(texto), 1, "INS", kPesoErroComunicacao);
}

}  // namespace qb::scale
