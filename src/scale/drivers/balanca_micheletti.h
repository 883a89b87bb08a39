#pragma once
// Micheletti: the weight at characters 4..10.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaMicheletti : public TBalancaClass {
public:
    explicit TBalancaMicheletti(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
