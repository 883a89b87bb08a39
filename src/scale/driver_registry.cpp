#include "scale/driver_registry.h"

#include "scale/drivers/balanca_filizola.h"
#include "scale/drivers/balanca_toledo.h"

namespace qb::scale {
namespace {

using Fabrica = std::unique_ptr<TBalancaClass> (*)(TBalanca*);

template <class TDriver>
std::unique_ptr<TBalancaClass> Criar(TBalanca* owner) {
    return std::make_unique<TDriver>(owner);
}

struct LinhaDriver {
    TBalancaModelo modelo;
    Fabrica criar;
};

// One row per model, in the enumeration's order.
constexpr LinhaDriver kDrivers[] = {
    {balNenhum, Criar<TBalancaClass>},
    {balFilizola, Criar<TBalancaFilizola>},
    {balToledo, Criar<TBalancaToledo>},
    {balToledo2090, Criar<TBalancaClass>},
    {balToledo2180, Criar<TBalancaClass>},
    {balUrano, Criar<TBalancaClass>},
    {balLucasTec, Criar<TBalancaClass>},
    {balMagna, Criar<TBalancaClass>},
    {balDigitron, Criar<TBalancaClass>},
    {balMagellan, Criar<TBalancaClass>},
    {balUranoPOP, Criar<TBalancaClass>},
    {balLider, Criar<TBalancaClass>},
    {balRinnert, Criar<TBalancaClass>},
    {balMuller, Criar<TBalancaClass>},
    {balSaturno, Criar<TBalancaClass>},
    {balAFTS, Criar<TBalancaClass>},
    {balGenerica, Criar<TBalancaClass>},
    {balLibratek, Criar<TBalancaClass>},
    {balMicheletti, Criar<TBalancaClass>},
    {balAlfa, Criar<TBalancaClass>},
    {balToledo9091_8530_8540, Criar<TBalancaClass>},
    {balWeightechWT1000, Criar<TBalancaClass>},
    {balMarelCG62XL, Criar<TBalancaClass>},
    {balWeightechWT3000_ABS, Criar<TBalancaClass>},
    {balToledo2090N, Criar<TBalancaClass>},
    {balToledoBCS21, Criar<TBalancaClass>},
    {balPrecision, Criar<TBalancaClass>},
    {balDigitron_UL, Criar<TBalancaClass>},
    {balLibratekWT3000IR, Criar<TBalancaClass>},
    {balToledoTi420, Criar<TBalancaClass>},
    {balWeightechWT27R_ETH, Criar<TBalancaClass>},
    {balCapital, Criar<TBalancaClass>},
    {balMarte, Criar<TBalancaClass>},
    {balLenkeLK2500, Criar<TBalancaClass>},
    {balWeighTRUTest, Criar<TBalancaClass>},
    {balUranoUDC, Criar<TBalancaClass>},
};

constexpr bool NaOrdemDaEnumeracao() {
    for (int i = 0; i < kModelCount; ++i)
        if (kDrivers[i].modelo != i) return false;
    return true;
}
static_assert(std::size(kDrivers) == kModelCount, "one driver row per model");
static_assert(NaOrdemDaEnumeracao(), "driver rows follow the enumeration");

}  // namespace

std::unique_ptr<TBalancaClass> CriarDriver(int modelo, TBalanca* owner) {
    if (modelo < 0 || modelo >= kModelCount) return Criar<TBalancaClass>(owner);
    return kDrivers[modelo].criar(owner);
}

}  // namespace qb::scale
