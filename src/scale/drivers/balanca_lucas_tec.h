#pragma once
// LucasTec: four CR-terminated lines per request, each with the tagged
// values "kg L", "kg T" and "kg B"; the last three must agree.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaLucasTec : public TBalancaClass {
public:
    explicit TBalancaLucasTec(TBalanca* owner);
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
