// The table from model to driver: every entry of the model list gets a
// driver, each its own class and name; an ordinal outside the list the
// generic one.
#include "scale/driver_registry.h"

#include <gtest/gtest.h>

#include <typeindex>
#include <utility>
#include <typeinfo>

#include "base/errors.h"
#include "scale/balanca.h"
#include "scale/drivers/balanca_afts.h"
#include "scale/drivers/balanca_alfa.h"
#include "scale/drivers/balanca_capital.h"
#include "scale/drivers/balanca_digitron.h"
#include "scale/drivers/balanca_digitron_ul.h"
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

// Checks the table from scale model to driver, both by calling CriarDriver with an ordinal and by
// setting the model on a TBalanca and looking at the driver it then holds. The rows of kLinhas
// feed two of the tests: one compares class and name, the other the refusal to send a price, whose
// message carries the same name. Nenhum, Generica, Filizola and Toledo have no row and are checked
// by name alone, in the first test. No port is opened.
struct Linha {
    TBalancaModelo modelo;
    // Must match ModeloStr() to the letter, since it also goes into the expected error text. It
    // need not be unique: balUrano and balUranoPOP both answer "Urano", so only the class tells
    // them apart.
    const char* modeloStr;
    // std::type_index wraps the result of typeid in a value that can be stored in a table and
    // compared; std::type_info itself cannot be copied.
    std::type_index classe;
};

// Nothing compares the length of this table with kModelCount. A new model without a row still
// passes the loop of the first test, but its class, its exact name and its refusal of a price go
// unchecked.
const Linha kLinhas[] = {
    {balToledo2090, "Toledo 2090", typeid(TBalancaToledo2090)},
    {balToledo2180, "Toledo 2180", typeid(TBalancaToledo2180)},
    {balUrano, "Urano", typeid(TBalancaUrano)},
    {balLucasTec, "LucasTec", typeid(TBalancaLucasTec)},
    {balMagna, "Magna", typeid(TBalancaMagna)},
    {balDigitron, "Digitron", typeid(TBalancaDigitron)},
    {balMagellan, "Magellan", typeid(TBalancaMagellan)},
    {balUranoPOP, "Urano", typeid(TBalancaUranoPOP)},
    {balLider, "Lider", typeid(TBalancaLider)},
    {balRinnert, "Rinnert", typeid(TBalancaRinnert)},
    {balMuller, "Muller", typeid(TBalancaMuller)},
    {balSaturno, "Saturno", typeid(TBalancaSaturno)},
    {balAFTS, "AFTS", typeid(TBalancaAFTS)},
    {balLibratek, "Libratek", typeid(TBalancaLibratek)},
    {balMicheletti, "Micheletti", typeid(TBalancaMicheletti)},
    {balAlfa, "Alfa", typeid(TBalancaAlfa)},
    {balToledo9091_8530_8540, "Toledo 9091 8530 8540", typeid(TBalancaToledo9091_8530_8540)},
    {balWeightechWT1000, "Weightech WT1000", typeid(TBalancaWeightechWT1000)},
    {balMarelCG62XL, "Marel", typeid(TBalancaMarelCG62XL)},
    {balWeightechWT3000_ABS, "Weightech WT3000_ABS", typeid(TBalancaWeightechWT3000_ABS)},
    {balToledo2090N, "Toledo 2090N", typeid(TBalancaToledo2090N)},
    {balToledoBCS21, "Toledo BCS21", typeid(TBalancaToledoBCS21)},
    {balPrecision, "Precision", typeid(TBalancaPrecision)},
    {balDigitron_UL, "Digitron_UL", typeid(TBalancaDigitron_UL)},
    {balLibratekWT3000IR, "Libratek WT3000IR", typeid(TBalancaLibratekWT3000IR)},
    {balToledoTi420, "Toledo Ti420", typeid(TBalancaToledoTi420)},
    {balWeightechWT27R_ETH, "WeightechWT27R_ETH", typeid(TBalancaWeightechWT27R_ETH)},
    {balCapital, "Capital", typeid(TBalancaCapital)},
    {balMarte, "Marte", typeid(TBalancaMarte)},
    {balLenkeLK2500, "Lenke LK2500", typeid(TBalancaLenkeLK2500)},
    {balWeighTRUTest, "Weigh TRU-Test", typeid(TBalancaWeighTRUTest)},
    {balUranoUDC, "UranoUDC", typeid(TBalancaUranoUDC)},
};

TEST(DriverRegistry, EveryModelGetsADriverAndOrdinalsOutsideTheListTheGenericOne) {
    TBalanca balanca;
    for (int m = 0; m < kModelCount; ++m) {
        auto driver = CriarDriver(m, &balanca);
        // ASSERT rather than EXPECT, because the next lines dereference the driver.
        ASSERT_NE(driver, nullptr) << kModelNames[m];
        EXPECT_FALSE(driver->ModeloStr().empty()) << kModelNames[m];
        EXPECT_FALSE(driver->Ativo());
    }
    // The ordinals -1 and kModelCount lie just outside the list on either side, so a bounds check
    // that is off by one shows here.
    const std::pair<int, const char*> nomes[] = {
        {balNenhum, "Generica"}, {balGenerica, "Generica"}, {balFilizola, "Filizola"},
        {balToledo, "Toledo"},   {-1, "Generica"},          {kModelCount, "Generica"},
    };
    for (const auto& [modelo, nome] : nomes) EXPECT_EQ(CriarDriver(modelo, &balanca)->ModeloStr(), nome) << modelo;
}

TEST(DriverRegistry, EachFurtherModelSelectsItsOwnClassAndName) {
    TBalanca scale;
    for (const auto& linha : kLinhas) {
        SCOPED_TRACE(linha.modeloStr);
        // The same component serves every row, so each call must also replace the driver that the
        // row before it left.
        scale.SetModelo(linha.modelo);
        // typeid on a reference to a polymorphic object gives the object's own class. The match is
        // exact: a class derived from the expected one fails.
        EXPECT_EQ(std::type_index(typeid(scale.BAL())), linha.classe);
        EXPECT_EQ(scale.ModeloStr(), linha.modeloStr);
    }
}

TEST(DriverRegistry, UranoUdcIsAnUrano) {
    TBalanca scale;
    scale.SetModelo(balUranoUDC);
    // The table compares exact classes and so cannot show inheritance; the cast can.
    EXPECT_NE(dynamic_cast<TBalancaUrano*>(&scale.BAL()), nullptr);
}

TEST(DriverRegistry, NoFurtherDriverSendsAPrice) {
    TBalanca scale;
    scale.SetPorta("");
    for (const auto& linha : kLinhas) {
        SCOPED_TRACE(linha.modeloStr);
        scale.SetModelo(linha.modelo);
        try {
            scale.BAL().EnviarPrecoKg(12'3400, 1000);
            // ADD_FAILURE records the failure and lets the loop go on, so one run reports every
            // model that takes a price.
            ADD_FAILURE() << "a price was accepted";
        } catch (const Error& e) {
            // The text names the model as the driver does, for example "Modelo Toledo 2090 não
            // possui essa funcionalidade".
            EXPECT_EQ(std::string(e.what()),
                      std::string("Modelo ") + linha.modeloStr + " não possui essa funcionalidade");
        }
    }
}

// A Libratek driver built directly starts with the window 7 to 9. Once the model is chosen through
// the component, the window reported is 0 to 0, the component's values having taken the place of
// the driver's.
TEST(DriverRegistry, TheCarriedWindowReplacesLibrateksOwn) {
    TBalanca scale;
    TBalancaLibratek proprio(&scale);
    EXPECT_EQ(proprio.PosIni(), 7);
    EXPECT_EQ(proprio.PosFim(), 9);
    scale.SetModelo(balLibratek);
    EXPECT_EQ(scale.PosIni(), 0);
    EXPECT_EQ(scale.PosFim(), 0);
}

}  // namespace
}  // namespace qb::scale
