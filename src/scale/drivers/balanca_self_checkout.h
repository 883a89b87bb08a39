#pragma once
// Self-checkout scales (base of the Toledo driver): the correction of the
// status texts in a reply, and one-byte commands written without a reply.
#include <string>

#include "scale/balanca_class.h"

namespace qb::scale {

class TBalancaSelfCheckout : public TBalancaClass {
public:
    explicit TBalancaSelfCheckout(TBalanca* owner);

    // "+III,III" -> "IIIII", "-III,III" -> "NNNNN", "+SSS,SSS" -> "SSSSS", then
    // every sign removed (a signed reading keeps only its magnitude).
    static std::string CorrigirRespostaPeso(const std::string& aTexto);

    void AtivarTara();        // "T"
    void DesativarTara();     // "T"
    void ZerarDispositivo();  // "Z"
    void LigarDisplay();      // "L"
    void DesligarDisplay();   // "L"
};

}  // namespace qb::scale
