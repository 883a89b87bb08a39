#pragma once
// Marte: asked with ENQ and then "D05"; the reply is read through the
// generic PosIni/PosFim window.
#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaMarte : public TBalancaClass {
public:
    explicit TBalancaMarte(TBalanca* owner);
    void SolicitarPeso() override;
};

}  // namespace qb::scale
