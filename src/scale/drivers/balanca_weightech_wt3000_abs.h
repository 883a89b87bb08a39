#pragma once
// Weightech WT3000 ABS: a 16-character frame after LF, weight at 8..14.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaWeightechWT3000_ABS : public TBalancaClass {
public:
    explicit TBalancaWeightechWT3000_ABS(TBalanca* owner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
