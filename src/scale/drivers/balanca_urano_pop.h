#pragma once
// Urano POP: one ENQ, a longer pause (600 ms) and one read; reads the
// "PESO L:" field or the six characters before "kg".
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaUranoPOP : public TBalancaClass {
public:
    explicit TBalancaUranoPOP(TBalanca* owner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
