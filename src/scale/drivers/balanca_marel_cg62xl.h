#pragma once
// Marel CG62XL: asked until stable; nine characters from the 14th after the
// last STX.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaMarelCG62XL : public TBalancaClass {
public:
    explicit TBalancaMarelCG62XL(TBalanca* owner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
