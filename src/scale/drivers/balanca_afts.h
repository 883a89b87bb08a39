#pragma once
// AFTS: characters 2..8 hold the weight written backwards.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaAFTS : public TBalancaClass {
public:
    explicit TBalancaAFTS(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
