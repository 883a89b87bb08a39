#pragma once
// Toledo 2090: ENQ sent without clearing the buffers; a two-line reply whose
// second line carries STX, a status letter and the weight.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaToledo2090 : public TBalancaClass {
public:
    explicit TBalancaToledo2090(TBalanca* owner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
