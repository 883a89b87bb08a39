/*
 * Turns a model number into a newly built driver through a constant table of function pointers.
 * CriarDriver checks the range, uses the number as the index and calls the function in that row,
 * an instance of the Criar template. Nothing is searched at run time, so a row's position alone
 * selects the driver; the compile-time checks below the table keep position and model equal. No
 * state is kept between calls.
 */
#include "scale/driver_registry.h"

#include "scale/drivers/balanca_afts.h"
#include "scale/drivers/balanca_alfa.h"
#include "scale/drivers/balanca_capital.h"
#include "scale/drivers/balanca_digitron.h"
#include "scale/drivers/balanca_digitron_ul.h"
#include "scale/drivers/balanca_filizola.h"
#include "scale/drivers/balanca_lenke_lk2500.h"
#include "scale/drivers/balanca_libratek.h"
#include "scale/drivers/balanca_libratek_wt3000ir.h"
#include "scale/drivers/balanca_lider.h"
#include "scale/drivers/balanca_lucas_tec.h"
#include "scale/drivers/balanca_magellan.h"
#include "scale/drivers/balanca_magna.h"
#include "scale/drivers/balanca_marel_cg62xl.h"
#include "scale/drivers/balanca_marte.h"
#include "scale/drivers/balanca_micheletti.h"
#include "scale/drivers/balanca_muller.h"
#include "scale/drivers/balanca_precision.h"
#include "scale/drivers/balanca_rinnert.h"
#include "scale/drivers/balanca_saturno.h"
#include "scale/drivers/balanca_toledo.h"
#include "scale/drivers/balanca_toledo2090.h"
#include "scale/drivers/balanca_toledo2090n.h"
#include "scale/drivers/balanca_toledo2180.h"
#include "scale/drivers/balanca_toledo9091_8530_8540.h"
#include "scale/drivers/balanca_toledo_bcs21.h"
#include "scale/drivers/balanca_toledo_ti420.h"
#include "scale/drivers/balanca_urano.h"
#include "scale/drivers/balanca_urano_pop.h"
#include "scale/drivers/balanca_urano_udc.h"
#include "scale/drivers/balanca_weigh_tru_test.h"
#include "scale/drivers/balanca_weightech_wt1000.h"
#include "scale/drivers/balanca_weightech_wt27r_eth.h"
#include "scale/drivers/balanca_weightech_wt3000_abs.h"

namespace qb::scale {
namespace {

using Fabrica = std::unique_ptr<TBalancaClass> (*)(TBalanca*);

// Every instance has the same signature whatever it builds, which lets them share one table as
// plain pointers. TDriver must be TBalancaClass or convert to it by pointer, and be constructible
// from a TBalanca pointer.
template <class TDriver>
std::unique_ptr<TBalancaClass> Criar(TBalanca* owner) {
    // The returned pointer owns the driver; owner is only handed on to the constructor.
    return std::make_unique<TDriver>(owner);
}

struct LinhaDriver {
    // Read only by the order check; CriarDriver goes by position.
    TBalancaModelo modelo;
    Fabrica criar;
};

// One row per model, in the enumeration's order.
constexpr LinhaDriver kDrivers[] = {
    {balNenhum, Criar<TBalancaClass>},
    {balFilizola, Criar<TBalancaFilizola>},
    {balToledo, Criar<TBalancaToledo>},
    {balToledo2090, Criar<TBalancaToledo2090>},
    {balToledo2180, Criar<TBalancaToledo2180>},
    {balUrano, Criar<TBalancaUrano>},
    {balLucasTec, Criar<TBalancaLucasTec>},
    {balMagna, Criar<TBalancaMagna>},
    {balDigitron, Criar<TBalancaDigitron>},
    {balMagellan, Criar<TBalancaMagellan>},
    {balUranoPOP, Criar<TBalancaUranoPOP>},
    {balLider, Criar<TBalancaLider>},
    {balRinnert, Criar<TBalancaRinnert>},
    {balMuller, Criar<TBalancaMuller>},
    {balSaturno, Criar<TBalancaSaturno>},
    {balAFTS, Criar<TBalancaAFTS>},
    {balGenerica, Criar<TBalancaClass>},
    {balLibratek, Criar<TBalancaLibratek>},
    {balMicheletti, Criar<TBalancaMicheletti>},
    {balAlfa, Criar<TBalancaAlfa>},
    {balToledo9091_8530_8540, Criar<TBalancaToledo9091_8530_8540>},
    {balWeightechWT1000, Criar<TBalancaWeightechWT1000>},
    {balMarelCG62XL, Criar<TBalancaMarelCG62XL>},
    {balWeightechWT3000_ABS, Criar<TBalancaWeightechWT3000_ABS>},
    {balToledo2090N, Criar<TBalancaToledo2090N>},
    {balToledoBCS21, Criar<TBalancaToledoBCS21>},
    {balPrecision, Criar<TBalancaPrecision>},
    {balDigitron_UL, Criar<TBalancaDigitron_UL>},
    {balLibratekWT3000IR, Criar<TBalancaLibratekWT3000IR>},
    {balToledoTi420, Criar<TBalancaToledoTi420>},
    {balWeightechWT27R_ETH, Criar<TBalancaWeightechWT27R_ETH>},
    {balCapital, Criar<TBalancaCapital>},
    {balMarte, Criar<TBalancaMarte>},
    {balLenkeLK2500, Criar<TBalancaLenkeLK2500>},
    {balWeighTRUTest, Criar<TBalancaWeighTRUTest>},
    {balUranoUDC, Criar<TBalancaUranoUDC>},
};

// Swapping the rows of balFilizola (1) and balToledo (2) would put 2 at index 1, so this returns
// false and the build stops.
constexpr bool NaOrdemDaEnumeracao() {
    for (int i = 0; i < kModelCount; ++i)
        if (kDrivers[i].modelo != i) return false;
    return true;
}
// A missing row would send the loop above past the end of the table; an extra one would be neither
// checked nor reachable.
static_assert(std::size(kDrivers) == kModelCount, "one driver row per model");
static_assert(NaOrdemDaEnumeracao(), "driver rows follow the enumeration");

}  // namespace

std::unique_ptr<TBalancaClass> CriarDriver(int modelo, TBalanca* owner) {
    // Must come before the indexing: -1 or 36 would read outside the 36 rows.
    if (modelo < 0 || modelo >= kModelCount) return Criar<TBalancaClass>(owner);
    // With 15 this calls the balAFTS row. The result is not null, since make_unique throws when it
    // fails.
    return kDrivers[modelo].criar(owner);
}

}  // namespace qb::scale
