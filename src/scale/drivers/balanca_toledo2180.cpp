/*
 * Hands the exchange and the parsing to the shared accent-line functions; LeSerial passes
 * fpUltimoPesoLido and fpUltimaResposta by reference, so the reader fills them directly.
 */
#include "scale/drivers/balanca_toledo2180.h"

#include "scale/drivers/toledo_accent_lines.h"

namespace qb::scale {

TBalancaToledo2180::TBalancaToledo2180(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Toledo 2180"; }

void TBalancaToledo2180::LeSerial(int MillisecTimeOut) {
    LerLinhasToledoCrase(*fpDevice, Clock(), MillisecTimeOut, fpUltimoPesoLido, fpUltimaResposta);
}

double TBalancaToledo2180::InterpretarRepostaPeso(const std::string& aResposta) {
    return InterpretarLinhaToledoCrase(aResposta);
}

}  // namespace qb::scale
