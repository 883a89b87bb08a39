#pragma once
// Toledo 9091/8530/8540: these indicators send the Toledo continuous frame,
// read as documented (toledo_continuous_frame.h). Any other reply holding an
// STX gives its six-digit integer as it is, without a divisor.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaToledo9091_8530_8540 : public TBalancaClass {
public:
    explicit TBalancaToledo9091_8530_8540(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
