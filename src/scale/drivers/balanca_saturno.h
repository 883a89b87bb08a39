#pragma once
// Saturno: digits may come with the high bit set (B0..B9); the number is read
// with the machine's own decimal separator only.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaSaturno : public TBalancaClass {
public:
    explicit TBalancaSaturno(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
