#pragma once
// Digitron UL: eight characters, led by optional D, E, F and @ markers,
// the weight in hundredths.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaDigitron_UL : public TBalancaClass {
public:
    explicit TBalancaDigitron_UL(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
