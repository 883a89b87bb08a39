/*
 * Waits through AguardarRespostaPeso and hands the reply to InterpretarFrameSinalMais, the parser
 * shared with Muller, with digitsWithoutEtx off where Muller turns it on.
 */
#include "scale/drivers/balanca_rinnert.h"

#include "scale/drivers/plus_sign_frame.h"

namespace qb::scale {

TBalancaRinnert::TBalancaRinnert(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Rinnert"; }

double TBalancaRinnert::LePeso(int MillisecTimeOut) { return AguardarRespostaPeso(MillisecTimeOut, true); }

double TBalancaRinnert::InterpretarRepostaPeso(const std::string& aResposta) {
    return InterpretarFrameSinalMais(aResposta, /*digitsWithoutEtx=*/false);
}

}  // namespace qb::scale
