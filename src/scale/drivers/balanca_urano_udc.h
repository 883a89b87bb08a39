#pragma once
// Urano UDC: the Urano protocol, asked with EOT instead of ENQ.
#include "scale/drivers/balanca_urano.h"

namespace qb::scale {

class TBalancaUranoUDC : public TBalancaUrano {
public:
    explicit TBalancaUranoUDC(TBalanca* owner);
    void SolicitarPeso() override;
};

}  // namespace qb::scale
