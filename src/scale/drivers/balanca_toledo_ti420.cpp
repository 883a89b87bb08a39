/*
 * Reads and parses through the functions shared with the Toledo 2180 driver.
 */
#include "scale/drivers/balanca_toledo_ti420.h"

#include "scale/drivers/toledo_accent_lines.h"

namespace qb::scale {

TBalancaToledoTi420::TBalancaToledoTi420(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Toledo Ti420"; }

// The reader converts each line itself, without calling InterpretarRepostaPeso, so a change made
// only there does not alter this reading.
void TBalancaToledoTi420::LeSerial(int MillisecTimeOut) {
    LerLinhasToledoCrase(*fpDevice, Clock(), MillisecTimeOut, fpUltimoPesoLido, fpUltimaResposta);
}

double TBalancaToledoTi420::InterpretarRepostaPeso(const std::string& aResposta) {
    return InterpretarLinhaToledoCrase(aResposta);
}

}  // namespace qb::scale
