#pragma once
// Helpers for the driver tables: a driver on a scale component that is never
// opened, and the regional settings fixed to a point or a comma machine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/format.h"
#include "scale/balanca.h"

namespace qb::test {
using namespace qb::scale;

struct Caso {
    std::string resposta;
    double esperado;
};

inline platform::RegionalSettings RegionalWith(char decimalSeparator) {
    platform::RegionalSettings settings;
    settings.decimalSeparator = decimalSeparator;
    settings.thousandSeparator = decimalSeparator == ',' ? '.' : ',';
    return settings;
}

// Every driver test runs on a point machine unless it says otherwise.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegionalForTesting(RegionalWith('.')); }
    void TearDown() override { ResetRegionalForTesting(); }

    // Interprets each reply with a fresh driver of the given class.
    template <class TDriver>
    void ExpectTable(const std::vector<Caso>& casos) {
        for (const auto& caso : casos) {
            SCOPED_TRACE(::testing::PrintToString(caso.resposta));
            TBalanca owner;
            TDriver driver(&owner);
            EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(caso.resposta), caso.esperado);
        }
    }
};

}  // namespace qb::test
