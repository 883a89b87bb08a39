// The weight text conversion and the weight spelled, on machines with a point and with a comma.
#include <gtest/gtest.h>

#include <utility>

#include "app/format.h"
#include "scale/balanca_class.h"
#include "scale/weight_text.h"

namespace qb::scale {
namespace {

// letters names the status letters this call accepts: "C" gives -11 with "INSCE" and 0 with "INS".
struct Case {
    const char* text;
    int divisor;
    const char* letters;
    double expected;
};

// The divisor applies only to digits without a separator: "1500" is 1.5 by 1000 and 15 by 100,
// while "1.500" stays 1.5. Two separators or an unknown text give 0.
constexpr Case kCases[] = {
    {"1.500", 1000, "INS", 1.5},     {"1,500", 1000, "INS", 1.5},  {"1500", 1000, "INS", 1.5},
    {"-0.250", 1000, "INS", -0.25},  {"-250", 1000, "INS", -0.25}, {"1500", 100, "INS", 15},
    {"1.2.3", 1000, "INS", 0},       {"1,2.3", 1000, "INS", 0},    {"IIIII", 1000, "INS", -1},
    {"NNNNN", 1000, "INS", -2},      {"SSSSS", 1000, "INS", -10},  {"", 1000, "INS", 0},
    {"C", 1000, "INS", 0},           {"C", 1000, "INSCE", -11},    {"E", 1000, "INSCE", -12},
    {"iiiii", 1000, "INS", 0},       {"ABC", 1000, "INS", 0},      {"1e3", 1000, "INS", 0},
    {"99999999999", 1000, "INS", 0},  // past 32 bits: no number
    {"00000", 1000, "INS", 0},
};

class WeightTextTest : public ::testing::TestWithParam<char> {
protected:
    void SetUp() override {
        platform::RegionalSettings r;
        r.decimalSeparator = GetParam();
        // The two separators swap roles, so both characters are tried as the decimal and as the
        // thousands mark.
        r.thousandSeparator = GetParam() == ',' ? '.' : ',';
        SetRegionalForTesting(r);
    }
    // The regional settings outlive the test, so they are put back for the ones that follow.
    void TearDown() override { ResetRegionalForTesting(); }
};

TEST_P(WeightTextTest, ConvertsTextsToWeightsAndCodes) {
    for (const Case& c : kCases) {
        EXPECT_DOUBLE_EQ(ConverterTextoPeso(c.text, c.divisor, c.letters), c.expected)
            << "'" << c.text << "' / " << c.divisor << " letters " << c.letters;
    }
}

// The same table runs under both settings with the same expected values.
INSTANTIATE_TEST_SUITE_P(PointAndComma, WeightTextTest, ::testing::Values('.', ','));

}  // namespace
}  // namespace qb::scale
