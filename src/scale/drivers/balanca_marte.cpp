#include "scale/drivers/balanca_marte.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaMarte::TBalancaMarte(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Marte"; }

// ENQ wakes the indicator; "D05" asks for the weight.
void TBalancaMarte::SolicitarPeso() {
    TBalancaClass::SolicitarPeso();
    SendRequest(*fpDevice, "D05");
}

}  // namespace qb::scale
