#pragma once
// Toledo 2090N: STX ... ETX frame with weight, tare and a status letter
// whose meaning depends on whether a tare is set. The status character stands
// where the continuous frame has its status word B: a character other than
// x, r, s and y whose bits say over capacity, negative or in motion gives
// that code instead of a weight.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaToledo2090N : public TBalancaClass {
public:
    explicit TBalancaToledo2090N(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
