#pragma once
// Libratek: sends ST/OL/US frames by itself; the driver listens until a
// positive weight arrives or the time runs out.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaLibratek : public TBalancaClass {
public:
    explicit TBalancaLibratek(TBalanca* owner);
    void SolicitarPeso() override;
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
};

}  // namespace qb::scale
