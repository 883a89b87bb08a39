/*
 * Leaves the waiting to AguardarRespostaPeso and the parsing to the shared Weightech reader, so
 * this model's own part is the layout kFrameWT1000.
 */
#include "scale/drivers/balanca_weightech_wt1000.h"

#include "scale/drivers/weightech_frame.h"

namespace qb::scale {

TBalancaWeightechWT1000::TBalancaWeightechWT1000(TBalanca* owner) : TBalancaClass(owner) {
    fpModeloStr = "Weightech WT1000";
}

double TBalancaWeightechWT1000::LePeso(int MillisecTimeOut) { return AguardarRespostaPeso(MillisecTimeOut, true); }

double TBalancaWeightechWT1000::InterpretarRepostaPeso(const std::string& aResposta) {
    return InterpretarFrameWeightech(aResposta, kFrameWT1000);
}

}  // namespace qb::scale
