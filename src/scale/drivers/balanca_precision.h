#pragma once
// Precision: sends by itself; a status letter or STX leads the frame.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaPrecision : public TBalancaClass {
public:
    explicit TBalancaPrecision(TBalanca* owner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
