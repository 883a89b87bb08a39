#pragma once
// Urano: asks with ENQ until the scale stops reporting an unstable weight;
// the weight sits between ":" (or "N0") and the "g" of the unit.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaUrano : public TBalancaClass {
public:
    explicit TBalancaUrano(TBalanca* owner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
