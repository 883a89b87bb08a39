#pragma once
// Lider: sends by itself; a frame ends with "E" (stable) or "I" (moving)
// followed by STX.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaLider : public TBalancaClass {
public:
    explicit TBalancaLider(TBalanca* owner);
    void SolicitarPeso() override;
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
