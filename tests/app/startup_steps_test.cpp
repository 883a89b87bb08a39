/*
 * Checks the decisions taken at startup: decoding the command-line argument, judging whether an
 * update is due, matching process names and making random strings. The argument tests follow the
 * real chain, in which EncodedParamOf strips the link prefix, DecodedParamOf decodes the rest, and
 * UpdateIsDue weighs the result against the time since the last update. Apart from the random
 * strings, the tests are tables of inputs and expected results.
 */
#include "app/startup_steps.h"

#include <gtest/gtest.h>

#include <set>

#include "app/base64.h"
#include "app/util.h"
#include "test_support.h"

namespace qb {
namespace {

using test::At;

// Works in groups of four characters and never rejects input. In "LX*=", L is 11 and X is 23, so
// the first byte is 11*4+1 = 45, a "-"; the second takes X's low four bits and zeros from "*",
// giving 0x70. A lone "T", value 19, yields 19*4 = 76, or 0x4c.
TEST(Base64Decode, DecodesGroupsLeniently) {
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"LXU=", "-u"},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFuTWFu", "ManMan"},
        {"TWFu\r\nTWE=", "ManMa"},  // line breaks between groups are skipped
        {"\nLXU=", "-u"},
        {"TQ==TWFu", "MMan"},  // padding ends a group, not the text
        {"TWF", "Ma"},         // a short last group counts as padded
        {"T", std::string(1, '\x4c')},
        {"", ""},
        {"+/+/", "\xfb\xff\xbf"},
        {"LX*=", std::string("-", 1) + std::string(1, '\x70')},  // "*" is no Base64: zero bits
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.input), c.expected) << '"' << c.input << '"';
}

TEST(StartupArgument, OnlyThePrefixAndTheExactPayloadForceTheUpdate) {
    // The prefix is removed wherever it occurs, in any ASCII case, and only with its colon:
    // "LXUquembaBalanca:=" joins up to "LXU=", while the form with a hyphen stays whole. What
    // forces the update is the decoded text being exactly "-u".
    struct Case {
        const char* argument;
        const char* encoded;
        bool forces;
    } cases[] = {
        {"", "", false},
        {"quembaBalanca:LXU=", "LXU=", true},
        {"LXU=", "LXU=", true},
        {"quembaBalanca:", "", false},
        {"quembabalanca:LXU=", "LXU=", true},  // as a browser hands the link over
        {"QUEMBABALANCA:LXU=", "LXU=", true},
        {"quembabalanca:QuembaBalanca:LXU=", "LXU=", true},
        {"quembabalanca-LXU=", "quembabalanca-LXU=", false},
        {"quembaBalanca:quembaBalanca:LXU=", "LXU=", true},  // every occurrence goes
        {"LXUquembaBalanca:=", "LXU=", true},
        {"quembaBalanca:LXY=", "LXY=", false},  // "-v"
        {"quembaBalanca:LVU=", "LVU=", false},  // "-U": case matters
        {"quembaBalanca:%%%", "%%%", false},
    };
    const DateTime now = At(2024, 5, 1, 12);
    for (const auto& c : cases) {
        const std::string encoded = EncodedParamOf(c.argument);
        EXPECT_EQ(encoded, c.encoded) << c.argument;
        // A minute since the last update: only the argument can make it due.
        EXPECT_EQ(UpdateIsDue(now, now - std::chrono::minutes(1), DecodedParamOf(encoded)), c.forces) << c.argument;
    }
}

// The gap is cut down to whole hours, its sign is dropped, and four or more is due. One
// millisecond under four hours counts as three. A stored time far in the future is due as well;
// otherwise a clock once set wrong would block updates until that time came.
TEST(UpdateIsDue, CountsWholeHoursInEitherDirection) {
    using namespace std::chrono;
    const DateTime now = At(2024, 5, 1, 12, 0, 0, 500);
    struct Case {
        Milliseconds sinceLast;  // negative: the stored time lies in the future
        bool due;
    } cases[] = {
        {hours(3) + minutes(59), false},
        {hours(4) - milliseconds(1), false},
        {hours(4), true},
        {hours(5), true},
        {-hours(5), true},
        {-(hours(3) + minutes(59)), false},
        {-hours(4), true},
        {milliseconds(0), false},
        {days(50), true},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateIsDue(now, now - c.sinceLast, ""), c.due) << c.sinceLast.count();
}

// Only the part after the last slash, backslash or drive colon counts, so a folder named like the
// program does not match, nor does a longer name that contains it.
TEST(KillTaskNames, MatchFileNamePartOrWholeNameIgnoringAsciiCase) {
    struct Case {
        const char* processName;
        const char* wanted;
        bool same;
    } cases[] = {
        {"QuembaBalanca.exe", "QuembaBalanca.exe", true},
        {"quembabalanca.EXE", "QuembaBalanca.exe", true},
        {"C:\\Programas\\Quemba\\QuembaBalanca.exe", "QuembaBalanca.exe", true},
        {"C:QuembaBalanca.exe", "QuembaBalanca.exe", true},
        {"/opt/quemba/QuembaBalanca", "QuembaBalanca", true},
        {"QuembaBalanca.exe.bak", "QuembaBalanca.exe", false},
        {"OutroQuembaBalanca.exe", "QuembaBalanca.exe", false},
        {"C:\\QuembaBalanca.exe\\outro.exe", "QuembaBalanca.exe", false},
        {"Balança.exe", "BALANçA.EXE", true},  // only a-z change case
        {"Balança.exe", "BALANÇA.EXE", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSameExecutable(c.processName, c.wanted), c.same) << c.processName;
}

TEST(RandomString, GivesLettersAndDigitsWithOneThirdDigits) {
    TUtil::SeedRandom();
    EXPECT_EQ(TUtil::RandomString(0), "");
    // A negative length is treated as zero.
    EXPECT_EQ(TUtil::RandomString(-3), "");
    const std::string text = TUtil::RandomString(30000);
    // Stops the test on a wrong length, since the count limits below assume 30000 characters.
    ASSERT_EQ(text.size(), 30000u);
    std::size_t digits = 0, lower = 0, upper = 0;
    std::set<char> seen;
    for (char c : text) {
        seen.insert(c);
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c >= 'a' && c <= 'z')
            ++lower;
        else if (c >= 'A' && c <= 'Z')
            ++upper;
        else
            ADD_FAILURE() << "unexpected character " << int(c);
    }
    // Each class is picked a third of the time (the spread allowed is over 10 standard deviations).
    for (std::size_t count : {digits, lower, upper}) {
        // The expected count is 10000 with a standard deviation of about 82, so the limits lie
        // some 12 deviations away.
        EXPECT_GT(count, 9000u);
        EXPECT_LT(count, 11000u);
    }
    // 26 lower-case letters, 26 capitals and 10 digits. Each letter is expected about 385 times,
    // so a missing one points to a wrong range.
    EXPECT_EQ(seen.size(), 62u);
    // With independent draws, two such strings coincide about three times in a billion.
    EXPECT_NE(TUtil::RandomString(5), TUtil::RandomString(5));
}

}  // namespace
}  // namespace qb
