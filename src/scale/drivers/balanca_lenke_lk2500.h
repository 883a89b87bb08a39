#pragma once
// Lenke LK2500: sends STX frames by itself; MP marks motion, MN a negative weight.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaLenkeLK2500 : public TBalancaClass {
public:
    explicit TBalancaLenkeLK2500(TBalanca* owner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
