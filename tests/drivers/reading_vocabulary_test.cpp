/*
 * Pins down the text helpers that turn a scale's reply into a weight or a status code: cutting and
 * searching, trimming, splitting into lines, parsing numbers and reading status letters. The
 * helpers that need no machine setting are called directly with literal text. The weight
 * conversions that follow the machine's decimal separator run on the driver fixture, and each case
 * sets its separator before converting. Failed parses are expected as an empty optional, so zero
 * stays a real reading.
 */
#include "scale/reading_vocabulary.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "drivers/driver_test_support.h"

namespace qb::scale {
namespace {

using test::DriverTest;
using test::RegionalWith;

// Positions count from 1. A start below 1 moves to 1 without shortening the count, so -5 with
// count 2 still gives "ab", while a count past the end stops there.
TEST(ReadingVocabulary, SliceClampsLikeTheScaleProtocolsCount) {
    struct {
        const char* s;
        int p, n;
        const char* expected;
    } cases[] = {
        {"abcdef", 2, 3, "bcd"}, {"abcdef", 0, 2, "ab"}, {"abcdef", -5, 2, "ab"},
        {"abcdef", 5, 10, "ef"}, {"abcdef", 7, 1, ""},   {"abcdef", 6, 1, "f"},
        {"abcdef", 2, 0, ""},    {"abcdef", 2, -3, ""},  {"", 1, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.s) + " " + std::to_string(c.p) + "," + std::to_string(c.n));
        EXPECT_EQ(Slice(c.s, c.p, c.n), c.expected);
    }
}

// The optional start only skips ahead: searching from 4 finds the second "c" at 6, counted from
// the beginning of the whole text.
TEST(ReadingVocabulary, PositionsAreOneBasedAndZeroWhenAbsent) {
    EXPECT_EQ(Pos("c", "abcabc"), 3);
    EXPECT_EQ(Pos("c", "abcabc", 4), 6);
    EXPECT_EQ(Pos("c", "abcabc", 7), 0);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("c", "abc", -3), 3);
    EXPECT_EQ(LastPos("bc", "abcabc"), 5);
    EXPECT_EQ(LastPos("x", "abc"), 0);
    EXPECT_EQ(CharAt("abc", 3), 'c');
    EXPECT_EQ(CharAt("abc", 4), '\0');
    EXPECT_EQ(CharAt("abc", 0), '\0');
}

TEST(ReadingVocabulary, TrimmingRemovesControlCharactersAndBlanksOnly) {
    // The explicit lengths keep embedded NULs in the input; a plain literal would end at the first
    // one.
    EXPECT_EQ(Trimmed(std::string("\x02 \t1.5\r\n\x03 ", 10)), "1.5");
    EXPECT_EQ(Trimmed(std::string("\0 a b\0", 6)), "a b");
    // The literal is split because "\x7Fa" would be read as a single hex escape.
    EXPECT_EQ(Trimmed("\x7F"
                      "a"),
              "\x7F"
              "a");  // DEL is above 32
    EXPECT_EQ(Trimmed(" \r\n"), "");
}

TEST(ReadingVocabulary, LinesSplitAtCrLfOrBothWithoutATrailingEmptyLine) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (V{"a"}));
    EXPECT_EQ(SplitLines("\r\nb"), (V{"", "b"}));
    // CR LF is one break, but two LFs are two, so the empty line between them is kept.
    EXPECT_EQ(SplitLines("a\n\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitLines(""), V{});
}

TEST(ReadingVocabulary, NumberSyntax) {
    struct {
        const char* text;
        std::optional<double> decimal;
        std::optional<int> integer;
    } cases[] = {
        {"1.500", 1.5, std::nullopt},
        {"-0.250", -0.25, std::nullopt},
        {"+2", 2, 2},
        {"  12 ", 12, 12},
        {"0015", 15, 15},
        {".5", 0.5, std::nullopt},
        {"5.", 5, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"1 5", std::nullopt, std::nullopt},
        {"\r15", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483648.0, std::numeric_limits<int>::min()},
        {"2147483648", 2147483648.0, std::nullopt},
    };
    // Blanks around a number are accepted, a control character is not. 2147483648 is one past the
    // 32-bit range, so only the decimal parse succeeds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToDecimal(c.text, '.'), c.decimal);
        EXPECT_EQ(ToInt32(c.text), c.integer);
    }
}

TEST(ReadingVocabulary, HugeDecimalTextFailsInsteadOfGivingInfinity) {
    // 400 nines exceed the largest double, about 1.8e308.
    EXPECT_EQ(ToDecimal(std::string(400, '9'), '.'), std::nullopt);
}

TEST_F(DriverTest, ConversionsFollowTheMachinesDecimalSeparator) {
    struct {
        char separator;
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        // "1.500" on a comma machine holds no decimal separator and is no integer either
        {'.', "1.500", 1.5},          {',', "1.500", std::nullopt}, {',', "1,500", 1.5},
        {'.', "1,500", std::nullopt}, {'.', "1500", 1.5},           {',', "1500", 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.separator) + " " + c.text);
        SetRegionalForTesting(RegionalWith(c.separator));
        // Only text without a separator is divided: "1500" becomes 1500 / 1000 = 1.5, while
        // "1.500" on a point machine stays 1.5.
        EXPECT_EQ(ToWeight(c.text, 1000), c.expected);
    }
}

TEST_F(DriverTest, SeparatorNormalisationMakesBothMarksReadableOnEitherMachine) {
    for (char separator : {'.', ','}) {
        SetRegionalForTesting(RegionalWith(separator));
        EXPECT_EQ(ToWeight(NormalizeSeparators("1.500"), 1000), 1.5);
        EXPECT_EQ(ToWeight(NormalizeSeparators("1,500"), 1000), 1.5);
        EXPECT_EQ(ToWeight(NormalizeSeparators("1.2,3"), 1000), std::nullopt);
    }
}

// The last argument is the result when no listed letter is found: "SSSSS" gives -10 with "INS" but
// 0 with "IN".
TEST(ReadingVocabulary, StatusLettersMapOnlyTheLettersListed) {
    EXPECT_EQ(StatusLetters(" IIIII", "INS", 0), -1);
    EXPECT_EQ(StatusLetters("NNNNN", "INS", 0), -2);
    EXPECT_EQ(StatusLetters("SSSSS", "INS", 0), -10);
    EXPECT_EQ(StatusLetters("SSSSS", "IN", 0), 0);
    EXPECT_EQ(StatusLetters("xyz", "INS", -9), -9);
    EXPECT_EQ(StatusLetters("", "INS", -9), -9);
    EXPECT_EQ(StatusLetters("iiiii", "INS", 0), 0);  // the letters are capitals
    EXPECT_EQ(WeightOrStatus("IIIII", 1000, "INS", 0), -1);
    // Digits win over the letter table and use the divisor: 100 / 100 = 1.
    EXPECT_EQ(WeightOrStatus("0100", 100, "INS", 0), 1);
}

}  // namespace
}  // namespace qb::scale
