#pragma once
// Tru-Test: asked with "{RW}"; the reply, in square brackets, always writes
// its decimal point as "." or "," whatever the machine's settings.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaWeighTRUTest : public TBalancaClass {
public:
    explicit TBalancaWeighTRUTest(TBalanca* owner);
    void SolicitarPeso() override;
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
