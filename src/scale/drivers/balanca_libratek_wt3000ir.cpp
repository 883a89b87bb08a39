#include "scale/drivers/balanca_libratek_wt3000ir.h"

#include "scale/drivers/libratek_frame.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaLibratekWT3000IR::TBalancaLibratekWT3000IR(TBalanca* owner) : TBalancaClass(owner) {
    fpModeloStr = "Libratek WT3000IR";
}

double TBalancaLibratekWT3000IR::InterpretarRepostaPeso(const std::string& aResposta) {
    const std::string t = Trimmed(NormalizeSeparators(Trimmed(Slice(aResposta, 1, 19))));
    // the side of an overload is read from the reply as stored by the last read
    fpUltimoPesoLido = InterpretarFrameLibratek(aResposta, Slice(t, 8, 8), fpUltimaResposta, kPesoErroComunicacao);
    return fpUltimoPesoLido;
}

}  // namespace qb::scale
