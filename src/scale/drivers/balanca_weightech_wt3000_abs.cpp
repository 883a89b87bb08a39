/*
 * Joins the common wait to the common Weightech frame reader; the layout kFrameWT3000_ABS is what
 * sets its parsing apart from that of the WT1000 driver.
 */
#include "scale/drivers/balanca_weightech_wt3000_abs.h"

#include "scale/drivers/weightech_frame.h"

namespace qb::scale {

TBalancaWeightechWT3000_ABS::TBalancaWeightechWT3000_ABS(TBalanca* owner) : TBalancaClass(owner) {
    fpModeloStr = "Weightech WT3000_ABS";
}

double TBalancaWeightechWT3000_ABS::LePeso(int MillisecTimeOut) { return AguardarRespostaPeso(MillisecTimeOut, true); }

double TBalancaWeightechWT3000_ABS::InterpretarRepostaPeso(const std::string& aResposta) {
    return InterpretarFrameWeightech(aResposta, kFrameWT3000_ABS);
}

}  // namespace qb::scale
