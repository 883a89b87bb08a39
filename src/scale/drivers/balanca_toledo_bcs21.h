#pragma once
// Toledo BCS21: the last STX frame starts with S+ (stable), S- (negative) or
// D+/D- (moving).
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaToledoBCS21 : public TBalancaClass {
public:
    explicit TBalancaToledoBCS21(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;

protected:
    // Kept for the scale's decimal setting; the reading does not use it.
    int fpDecimais = 1000;
};

}  // namespace qb::scale
