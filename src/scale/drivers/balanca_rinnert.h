#pragma once
// Rinnert: asked with ENQ until stable; "+", the weight, ETX.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaRinnert : public TBalancaClass {
public:
    explicit TBalancaRinnert(TBalanca* owner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
