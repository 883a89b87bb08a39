#pragma once
// Digitron: STX, the weight in hundredths, ETX.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaDigitron : public TBalancaClass {
public:
    explicit TBalancaDigitron(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
