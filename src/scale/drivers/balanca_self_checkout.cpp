/*
 * Rewrites signed status texts into plain letters that a status lookup can read, and sends
 * one-letter commands straight to the device.
 */
#include "scale/drivers/balanca_self_checkout.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {
namespace {

void SubstituirTodos(std::string& s, std::string_view de, std::string_view para) {
    // Resumes after the inserted text, so a replacement is never scanned again; de must not be
    // empty.
    for (size_t at = s.find(de); at != std::string::npos; at = s.find(de, at + para.size()))
        s.replace(at, de.size(), para);
}

}  // namespace

TBalancaSelfCheckout::TBalancaSelfCheckout(TBalanca* owner) : TBalancaClass(owner) {}

std::string TBalancaSelfCheckout::CorrigirRespostaPeso(const std::string& aTexto) {
    std::string texto = Trimmed(aTexto);
    if (texto.empty()) return texto;
    // Runs before the signs go, because the sign alone tells "IIIII" from "NNNNN".
    SubstituirTodos(texto, "+III,III", "IIIII");
    SubstituirTodos(texto, "-III,III", "NNNNN");
    SubstituirTodos(texto, "+SSS,SSS", "SSSSS");
    std::erase(texto, '+');
    // "-1.250" becomes "1.250", so a caller must test for a negative weight beforehand.
    std::erase(texto, '-');
    return texto;
}

// The commands are written blind: these scales send no acknowledgement.
void TBalancaSelfCheckout::AtivarTara() { fpDevice->EnviaString("T"); }
void TBalancaSelfCheckout::DesativarTara() { fpDevice->EnviaString("T"); }
void TBalancaSelfCheckout::ZerarDispositivo() { fpDevice->EnviaString("Z"); }
void TBalancaSelfCheckout::LigarDisplay() { fpDevice->EnviaString("L"); }
void TBalancaSelfCheckout::DesligarDisplay() { fpDevice->EnviaString("L"); }

}  // namespace qb::scale
