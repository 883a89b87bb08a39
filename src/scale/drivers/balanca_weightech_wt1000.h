#pragma once
// Weightech WT1000: a 25-character frame after LF, weight at 19..25.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaWeightechWT1000 : public TBalancaClass {
public:
    explicit TBalancaWeightechWT1000(TBalanca* owner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
