#pragma once
// Digitron UL: streams eight-byte frames (a mode letter, the digits, CR),
// the weight in hundredths. The last complete frame is read; a frame led by
// "D" is counting mode (pieces, not a weight) and gives no weight.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaDigitron_UL : public TBalancaClass {
public:
    explicit TBalancaDigitron_UL(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
