#pragma once
// Magellan: asked with "W"; short STX frames, or long frames whose ninth
// character tells when the scale counts in hundredths.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaMagellan : public TBalancaClass {
public:
    explicit TBalancaMagellan(TBalanca* owner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;

protected:
    // 100 once the scale has said it counts in hundredths.
    int fpDecimais = 1000;
};

}  // namespace qb::scale
