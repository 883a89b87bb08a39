/*
 * Covers how the system's locale and time zone become the program's regional settings, and how
 * text moves between UTF-8 and other charsets. The format and charset tests pass their input
 * straight to the posix helpers through tables of cases. The others steer the code through
 * environment variables, which belong to the whole process, so each of them unsets what it has set
 * before the next test runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/local_time.h"
#include "platform/text_encoding.h"
#include "platform/posix/locale_posix.h"
#include "platform/regional_settings.h"

namespace qb::platform {
namespace {

// The separator is returned apart from the format, which is written with '/' whatever the locale
// uses: "%d.%m.%Y" gives "dd/mm/yyyy" and '.'. In the Hungarian case each inner point becomes '/'
// and the spaces stay. Fields with nothing between them are not usable.
TEST(LocaleFormats, DateFormatsBecomeRegionalNotation) {
    struct Case {
        const char* strftime;
        const char* expected;  // nullptr: not usable
        char separator;
    } cases[] = {
        {"%d/%m/%Y", "dd/mm/yyyy", '/'},  // pt_BR
        {"%m/%d/%Y", "mm/dd/yyyy", '/'},  // en_US
        {"%d.%m.%Y", "dd/mm/yyyy", '.'},  // de_DE
        {"%Y-%m-%d", "yyyy/mm/dd", '-'},  // sv_SE
        {"%F", "yyyy/mm/dd", '-'},       {"%D", "mm/dd/yy", '/'},
        {"%e/%m/%y", "d/mm/yy", '/'},    {"%Y. %m. %d.", "yyyy/ mm/ dd", '.'},  // hu_HU: the trailing point goes
        {"%a %d %b %Y", nullptr, 0},                                            // names of days and months
        {"%d%m%Y", nullptr, 0},          {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto f = posix::DateFormatFromStrftime(c.strftime);
        ASSERT_EQ(f.has_value(), c.expected != nullptr) << c.strftime;
        // Without a value there is nothing to compare, and expected is a null pointer that must
        // not reach a string comparison.
        if (!f) continue;
        EXPECT_EQ(f->shortDateFormat, c.expected) << c.strftime;
        EXPECT_EQ(f->separator, c.separator) << c.strftime;
    }
}

// Minutes are "nn", as "mm" is the month in date formats. Twelve-hour forms turn into "hh" and
// lose their AM/PM mark, a zone name is dropped, and %k gives the unpadded "h". Seconds alone, or
// fields without a separator, give nothing.
TEST(LocaleFormats, TimeFormatsBecomeTwentyFourHourNotation) {
    struct Case {
        const char* strftime;
        const char* expected;
        char separator;
    } cases[] = {
        {"%H:%M:%S", "hh:nn:ss", ':'},
        {"%T", "hh:nn:ss", ':'},
        {"%r", "hh:nn:ss", ':'},
        {"%I:%M:%S %p", "hh:nn:ss", ':'},
        {"%H.%M.%S", "hh:nn:ss", '.'},
        {"%k:%M", "h:nn", ':'},
        {"%H:%M:%S %Z", "hh:nn:ss", ':'},
        {"%S", nullptr, 0},
        {"%H%M", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto f = posix::TimeFormatFromStrftime(c.strftime);
        ASSERT_EQ(f.has_value(), c.expected != nullptr) << c.strftime;
        if (!f) continue;
        EXPECT_EQ(f->longTimeFormat, c.expected) << c.strftime;
        EXPECT_EQ(f->separator, c.separator) << c.strftime;
    }
}

TEST(LocaleNames, CategoryFallsBackThroughLcAllAndLang) {
    // LC_ALL overrides the other variables, so it has to be gone before LC_TIME and LANG can be
    // seen to work.
    unsetenv("LC_ALL");
    setenv("LC_TIME", "de_DE.UTF-8", 1);
    setenv("LANG", "pt_BR.UTF-8", 1);
    EXPECT_EQ(posix::LocaleNameFor("LC_TIME"), "de_DE.UTF-8");
    EXPECT_EQ(posix::LocaleNameFor("LC_NUMERIC"), "pt_BR.UTF-8");
    // LC_TIME is still de_DE here, which shows that LC_ALL wins over the category's own variable.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(posix::LocaleNameFor("LC_TIME"), "C");
    unsetenv("LC_ALL");
    unsetenv("LC_TIME");
    unsetenv("LANG");
    EXPECT_EQ(posix::LocaleNameFor("LC_TIME"), "C");
    EXPECT_TRUE(posix::IsPlainCLocale("C.UTF-8"));
    EXPECT_TRUE(posix::IsPlainCLocale("POSIX"));
    EXPECT_FALSE(posix::IsPlainCLocale("pt_BR.UTF-8"));
}

TEST(RegionalSettings, PlainOrMissingLocalesGiveTheFixedForm) {
    // "xx_YY" is installed nowhere: the fixed form, not a half-read one.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_YY.UTF-8"}) {
        setenv("LC_ALL", name, 1);
        const RegionalSettings rs = ReadRegionalSettings();
        EXPECT_EQ(rs.decimalSeparator, '.') << name;
        EXPECT_EQ(rs.dateSeparator, '/') << name;
        EXPECT_EQ(rs.timeSeparator, ':') << name;
        EXPECT_EQ(rs.shortDateFormat, "dd/mm/yyyy") << name;
        EXPECT_EQ(rs.longTimeFormat, "hh:nn:ss") << name;
    }
    unsetenv("LC_ALL");
}

TEST(UtcOffset, FollowsTheTimeZone) {
    struct Case {
        const char* tz;
        std::int64_t at;
        std::int64_t offset;
    } cases[] = {
        {"UTC", 1700000000, 0},
        {"<-03>3", 1700000000, -3 * 3600},
        // Central Europe: winter and summer time.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1704067200, 3600},  // 2024-01-01
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1719792000, 7200},  // 2024-07-01
    };
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        // Makes the C library read TZ again; without it a conversion may keep using the zone of
        // the previous case.
        tzset();
        EXPECT_EQ(UtcOffsetSeconds(c.at), c.offset) << c.tz;
    }
    unsetenv("TZ");
    tzset();
}

TEST(AnsiText, PlainLocalesPassUtf8Through) {
    // The code page is fixed at the first use; under C it is UTF-8.
    setenv("LC_ALL", "C", 1);
    // "ã" takes two bytes in UTF-8, and both must come through unchanged in either direction.
    EXPECT_EQ(Utf8ToAnsi("Versão"), "Versão");
    EXPECT_EQ(AnsiToUtf8("Versão"), "Versão");
    unsetenv("LC_ALL");
}

// A character the target lacks becomes one '?', however many bytes it had: "€" has three in UTF-8,
// but CP1252 holds it as \x80. An invalid input byte also becomes '?' and conversion goes on after
// it, while an unknown charset returns the input unchanged.
TEST(AnsiText, SingleByteCharsetsConvertAndMarkWhatTheyCannotHold) {
    struct Case {
        std::string input;
        const char* to;
        const char* from;
        std::string expected;
    } cases[] = {
        {"Versão", "ISO-8859-1", "UTF-8", "Vers\xE3o"},
        {"Vers\xE3o", "UTF-8", "ISO-8859-1", "Versão"},
        {"1 € e 1 ☺ ok", "ISO-8859-1", "UTF-8", "1 ? e 1 ? ok"},
        {"1 € e 1 ☺ ok", "CP1252", "UTF-8", "1 \x80 e 1 ? ok"},
        {"ab\xFF"
         "cd",
         "ISO-8859-1", "UTF-8", "ab?cd"},  // broken UTF-8 input
        {"sem mudança", "NO-SUCH-CHARSET", "UTF-8", "sem mudança"},
    };
    // The target charset comes before the source, in the same order as the table's columns.
    for (const auto& c : cases) EXPECT_EQ(posix::ConvertCharset(c.input, c.to, c.from), c.expected) << c.input;
}

}  // namespace
}  // namespace qb::platform
