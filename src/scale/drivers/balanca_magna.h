#pragma once
// Magna: asked with "P"; the weight sits between the last TAB and the last CR.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaMagna : public TBalancaClass {
public:
    explicit TBalancaMagna(TBalanca* owner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
