#pragma once
// Libratek WT3000IR: asked with ENQ; ST/OL/US frames.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaLibratekWT3000IR : public TBalancaClass {
public:
    explicit TBalancaLibratekWT3000IR(TBalanca* owner);
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
