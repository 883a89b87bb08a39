#pragma once
// Alfa: the weight in hundredths at characters 5..10.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaAlfa : public TBalancaClass {
public:
    explicit TBalancaAlfa(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
