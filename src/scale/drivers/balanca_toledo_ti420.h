#pragma once
// Toledo Ti420: speaks the same five-line protocol as the Toledo 2180.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaToledoTi420 : public TBalancaClass {
public:
    explicit TBalancaToledoTi420(TBalanca* owner);
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
