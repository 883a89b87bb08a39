#pragma once
// Muller: the Rinnert frame, but a field cut short of its ETX keeps only digits.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaMuller : public TBalancaClass {
public:
    explicit TBalancaMuller(TBalanca* owner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
