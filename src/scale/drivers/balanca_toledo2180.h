#pragma once
// Toledo 2180: five CR-terminated lines per request; the weight follows a
// grave accent and counts only when the last three lines agree.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaToledo2180 : public TBalancaClass {
public:
    explicit TBalancaToledo2180(TBalanca* owner);
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
