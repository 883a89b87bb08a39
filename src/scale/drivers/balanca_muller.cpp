/*
 * Waits through AguardarRespostaPeso and leaves the reading to InterpretarFrameSinalMais, the same
 * parser as Rinnert's; the flag passed there is what sets the two apart.
 */
#include "scale/drivers/balanca_muller.h"

#include "scale/drivers/plus_sign_frame.h"

namespace qb::scale {

TBalancaMuller::TBalancaMuller(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Muller"; }

double TBalancaMuller::LePeso(int MillisecTimeOut) { return AguardarRespostaPeso(MillisecTimeOut, true); }

double TBalancaMuller::InterpretarRepostaPeso(const std::string& aResposta) {
    return InterpretarFrameSinalMais(aResposta, /*digitsWithoutEtx=*/true);
}

}  // namespace qb::scale
