/*
 * Changes only the request byte; the waiting and the parsing are inherited from TBalancaUrano.
 */
#include "scale/drivers/balanca_urano_udc.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaUranoUDC::TBalancaUranoUDC(TBalanca* owner) : TBalancaUrano(owner) { fpModeloStr = "UranoUDC"; }

void TBalancaUranoUDC::SolicitarPeso() { SendRequest(*fpDevice, std::string_view(&EOT, 1)); }

}  // namespace qb::scale
