#pragma once
// Filizola: ENQ, a reply with the weight between STX and ETX (or CR); asked
// again while the scale reports an unstable weight.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaFilizola : public TBalancaClass {
public:
    explicit TBalancaFilizola(TBalanca* owner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
};

}  // namespace qb::scale
