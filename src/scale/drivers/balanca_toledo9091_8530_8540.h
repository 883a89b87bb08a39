#pragma once
// Toledo 9091/8530/8540: STX and a six-digit integer, reported as it is
// (these scales are read without a divisor).
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaToledo9091_8530_8540 : public TBalancaClass {
public:
    explicit TBalancaToledo9091_8530_8540(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
