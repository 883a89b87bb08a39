// The table from model to driver.
#include <gtest/gtest.h>

#include <set>

#include "scale/balanca.h"
#include "scale/driver_registry.h"

namespace qb::scale {
namespace {

// Walks every ordinal from 0 to kModelCount - 1 and prints the model's name on failure. The
// drivers get a real owner because their base class refuses a null one.
TEST(DriverRegistryTest, EveryModelGetsADriverAndOrdinalsOutsideTheListTheGenericOne) {
    TBalanca balanca;
    for (int m = 0; m < kModelCount; ++m) {
        auto driver = CriarDriver(m, &balanca);
        ASSERT_NE(driver, nullptr) << kModelNames[m];
        EXPECT_FALSE(driver->ModeloStr().empty()) << kModelNames[m];
        EXPECT_FALSE(driver->Ativo());
    }
    EXPECT_EQ(CriarDriver(balNenhum, &balanca)->ModeloStr(), "Generica");
    EXPECT_EQ(CriarDriver(balGenerica, &balanca)->ModeloStr(), "Generica");
    EXPECT_EQ(CriarDriver(balFilizola, &balanca)->ModeloStr(), "Filizola");
    EXPECT_EQ(CriarDriver(balToledo, &balanca)->ModeloStr(), "Toledo");
    // The two nearest ordinals outside the range: one below the first and one past the last. Both
    // fall back to the generic driver instead of failing.
    EXPECT_EQ(CriarDriver(-1, &balanca)->ModeloStr(), "Generica");
    EXPECT_EQ(CriarDriver(kModelCount, &balanca)->ModeloStr(), "Generica");
}

}  // namespace
}  // namespace qb::scale
