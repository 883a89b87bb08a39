/*
 * Pins the text forms of numbers, weights and dates by running tables of inputs through the
 * conversions and comparing whole strings or optionals. Some calls are given the decimal
 * separator; the rest take their separators and date order from the regional settings, so those
 * tests hold a RegionalScope while they call. Dates are checked in both directions: what is
 * written must read back, and text that does not fit the region must come back empty.
 */
#include "app/format.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace qb {
namespace {

using test::At;

platform::RegionalSettings Brazil() { return {',', '.', '/', ':', "dd/mm/yyyy", "hh:nn:ss"}; }
platform::RegionalSettings UnitedStates() { return {'.', ',', '/', ':', "m/d/yyyy", "h:nn:ss"}; }
// A slash in the date pattern stands for the region's date separator, not for itself: this pattern
// with '-' gives 2024-02-09, and the German one with '.' gives 09.02.2024.
platform::RegionalSettings Iso() { return {'.', ',', '-', ':', "yyyy/mm/dd", "hh:nn:ss"}; }
platform::RegionalSettings German() { return {',', '.', '.', ':', "dd/mm/yyyy", "hh:nn:ss"}; }

// Sets the region for one block. The destructor resets it also when an ASSERT leaves the test
// early, so no region leaks into the next test. The earlier settings are not kept here, so use
// scopes one after another, not nested.
class RegionalScope {
public:
    explicit RegionalScope(const platform::RegionalSettings& rs) { SetRegionalForTesting(rs); }
    ~RegionalScope() { ResetRegionalForTesting(); }
};

TEST(FloatToStr, GeneralFormWithFifteenDigits) {
    // Both edges of the exponent form are pinned: 999999999999999 is written out but 1e15 becomes
    // 1E15, and 0.00001 is written out but 0.000001 becomes 1E-6. Rounding at the fifteenth digit
    // makes 2/3 end in 7.
    struct Case {
        double value;
        char sep;
        const char* expected;
    } cases[] = {
        {0.0, ',', "0"},
        {1.5, ',', "1,5"},
        {2.0, ',', "2"},
        {-9.0, '.', "-9"},
        {1.234, ',', "1,234"},
        {0.1, '.', "0.1"},
        {-0.005, ',', "-0,005"},
        {100.0, '.', "100"},
        {123456.789, '.', "123456.789"},
        {1.0 / 3.0, '.', "0.333333333333333"},
        {2.0 / 3.0, ',', "0,666666666666667"},
        {999999999999999.0, '.', "999999999999999"},
        {1e15, '.', "1E15"},
        {1.5e20, ',', "1,5E20"},
        {0.00001, '.', "0.00001"},
        {0.000001, '.', "1E-6"},
        {-2.5e-7, '.', "-2.5E-7"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value, c.sep), c.expected) << c.value;
}

TEST(FloatToStr, UsesTheRegionalSeparator) {
    RegionalScope scope(Brazil());
    EXPECT_EQ(FloatToStr(1.25), "1,25");
}

// One weight text for the window and the command line: three decimals with
// the locale's separator.
TEST(WeightText, ThreeDecimalsWithTheRegionalSeparator) {
    // A value that rounds to zero loses its minus sign: -0.0001 gives 0,000, while -9 keeps its
    // sign.
    struct Case {
        platform::RegionalSettings rs;
        double kg;
        const char* expected;
    } cases[] = {
        {Brazil(), 2.35, "2,350"},    {UnitedStates(), 2.35, "2.350"}, {Brazil(), 0.0, "0,000"},
        {Brazil(), -0.0001, "0,000"}, {Brazil(), 12.3456, "12,346"},   {Brazil(), -9.0, "-9,000"},
    };
    for (const Case& c : cases) {
        RegionalScope scope(c.rs);
        EXPECT_EQ(WeightText(c.kg), c.expected) << c.kg;
    }
}

// The scale's log spells weights with a point on every machine.
TEST(WeightText, WithAGivenSeparatorWhateverTheRegion) {
    RegionalScope scope(Brazil());
    // The region's separator is a comma, so the point can only come from the argument. 123456.7
    // also shows that thousands are not grouped.
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.500"}, {0, "0.000"}, {-9, "-9.000"}, {12.3456, "12.346"}, {123456.7, "123456.700"},
    };
    for (const auto& [kg, text] : cases) EXPECT_EQ(WeightText(kg, '.'), text) << kg;
}

TEST(StrToFloat, AcceptsOnlyWellFormedNumbers) {
    // An empty optional means refused. The whole text must be one number: blanks may surround it
    // but not split it, a digit is needed on at least one side of the separator, and an E needs
    // digits after it. With a comma as separator, 1.5 is refused rather than read as 15.
    struct Case {
        const char* text;
        char sep;
        std::optional<double> expected;
    } cases[] = {
        {"1,5", ',', 1.5},  {"1.5", '.', 1.5}, {"-2", ',', -2.0},      {"+3,25", ',', 3.25}, {" 7 ", ',', 7.0},
        {",5", ',', 0.5},   {"5,", ',', 5.0},  {"1,5E3", ',', 1500.0}, {"1e-2", '.', 0.01},  {"1.5", ',', {}},
        {"1,5,2", ',', {}}, {"", ',', {}},     {"-", ',', {}},         {",", ',', {}},       {"1,5 kg", ',', {}},
        {"1E", '.', {}},    {"abc", '.', {}},  {"1 000", '.', {}},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToFloat(c.text, c.sep), c.expected) << '"' << c.text << '"';
}

TEST(DateTimeText, WritesTheRegionalForms) {
    // The time is left out only at exact midnight: one millisecond later it is written, though it
    // shows as 00:00:00.
    struct Case {
        platform::RegionalSettings rs;
        DateTime value;
        const char* expected;
    } cases[] = {
        {Brazil(), At(2023, 12, 14, 9, 15, 2, 345), "14/12/2023 09:15:02"},
        {Brazil(), At(2023, 12, 14), "14/12/2023"},  // midnight: the date alone
        {Brazil(), At(2023, 12, 14, 0, 0, 0, 1), "14/12/2023 00:00:00"},
        {UnitedStates(), At(2024, 2, 9, 17, 5, 0), "2/9/2024 17:05:00"},
        {Iso(), At(2024, 2, 9, 7, 0, 59), "2024-02-09 07:00:59"},
        {German(), At(2024, 2, 9, 7, 0, 59), "09.02.2024 07:00:59"},
    };
    for (const auto& c : cases) {
        RegionalScope scope(c.rs);
        EXPECT_EQ(DateTimeToStr(c.value), c.expected);
        // What was written reads back to the second.
        const auto back = StrToDateTime(c.expected);
        // Leaves the test before an empty optional could be dereferenced below.
        ASSERT_TRUE(back.has_value()) << c.expected;
        EXPECT_EQ(*back, std::chrono::floor<std::chrono::seconds>(c.value)) << c.expected;
    }
}

TEST(DateTimeText, RejectsTextOfOtherFormatsAndImpossibleDates) {
    // 14/12/2023 09:60 also lacks seconds, but the next test shows that this is allowed, so it is
    // the minute that gets it refused.
    struct Case {
        platform::RegionalSettings rs;
        const char* text;
    } cases[] = {
        {Iso(), "14/12/2023 09:15:02"},  // written under dd/mm/yyyy
        {Brazil(), "2023-12-14 09:15:02"},
        {Brazil(), "31/02/2023"},
        {Brazil(), "14/13/2023"},
        {Brazil(), "14/12/2023 24:00:00"},
        {Brazil(), "14/12/2023 09:60"},
        {Brazil(), "14/12"},
        {Brazil(), "ontem"},
        {Brazil(), ""},
        {Brazil(), "14/12/2023 09:15:02 extra"},
    };
    for (const auto& c : cases) {
        RegionalScope scope(c.rs);
        EXPECT_FALSE(StrToDateTime(c.text).has_value()) << c.text;
    }
}

TEST(DateTimeText, ReadsShortYearsAndTimesWithoutSeconds) {
    RegionalScope scope(Brazil());
    // Two-digit years can land in either century: 24 gives 2024, 99 gives 1999. Single digits are
    // read although the pattern says dd/mm and hh.
    EXPECT_EQ(StrToDateTime("1/2/24 8:05"), At(2024, 2, 1, 8, 5));
    EXPECT_EQ(StrToDateTime("1/2/99"), At(1999, 2, 1));
    EXPECT_EQ(StrToDateTime("29/02/2024 23:59:59"), At(2024, 2, 29, 23, 59, 59));
}

TEST(DateTimeText, FormatsAnExplicitPatternWithTheRegionalSeparators) {
    const DateTime value = At(2024, 3, 5, 7, 8, 9, 45);
    {
        RegionalScope scope(Iso());
        // Only the separators come from the region; the order stays that of the pattern, day
        // first, even under a year-first region. The three z pad 45 milliseconds to 045.
        EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", value), "05-03-2024 07:08:09.045");
    }
    {
        RegionalScope scope(German());
        EXPECT_EQ(FormatDateTime("d/m/yy h:n:s z", value), "5.3.24 7:8:9 45");
    }
}

}  // namespace
}  // namespace qb
