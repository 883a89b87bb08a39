#pragma once
// Capital: the weight follows the last "E" and ends one character before CR.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaCapital : public TBalancaClass {
public:
    explicit TBalancaCapital(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
