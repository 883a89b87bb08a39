#pragma once
// Weightech WT27R ETH: unit at 4..5, sign at 9, six-character weight at 10..15.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaWeightechWT27R_ETH : public TBalancaClass {
public:
    explicit TBalancaWeightechWT27R_ETH(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
