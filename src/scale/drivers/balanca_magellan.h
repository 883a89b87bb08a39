#pragma once
// Magellan: asked with "W"; short STX frames ("?A" moving, "?B" out of
// range, "?C" under zero), or long frames whose ninth character tells when
// the scale counts in hundredths. The line is 9600 baud, 7 data bits, even.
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
