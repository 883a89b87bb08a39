// The user's regional settings read through the Win32 locale calls and turned
// into the program's short format notation. Each case changes the user's
// settings the way the Control Panel does and restores them afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "platform/regional_settings.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

// Changes the real settings of the user running the tests, which outlive the process, so each old
// value is noted before it is replaced and put back when the object goes.
class UserLocaleOverride {
public:
    ~UserLocaleOverride() {
        // Goes backwards so that a setting changed twice ends at its first value: from "." to ","
        // to " " the list holds "." and ",", and undoing sets "," and then ".".
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Set(it->first, it->second);
    }
    void Change(LCTYPE type, const std::wstring& value) {
        wchar_t buffer[128];
        // Returns 0 when the value cannot be read or does not fit, and the assertion then leaves
        // before anything has changed.
        const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, static_cast<int>(std::size(buffer)));
        ASSERT_GT(n, 0);
        // The count includes the terminator: "," gives 2 and is kept as 1 character. Saving comes
        // before setting, so even a failed change is covered by the restore.
        saved_.emplace_back(type, std::wstring(buffer, static_cast<size_t>(n - 1)));
        ASSERT_TRUE(Set(type, value)) << "SetLocaleInfoW " << type;
    }

private:
    static bool Set(LCTYPE type, const std::wstring& value) {
        return SetLocaleInfoW(LOCALE_USER_DEFAULT, type, value.c_str()) != FALSE;
    }
    std::vector<std::pair<LCTYPE, std::wstring>> saved_;
};

TEST(RegionalSettings, UserFormatsBecomeTheShortNotation) {
    struct Case {
        const char* name;
        const wchar_t* decimal;
        const wchar_t* thousand;
        const wchar_t* dateSep;
        const wchar_t* shortDate;
        const wchar_t* timeSep;
        const wchar_t* timeFormat;
        platform::RegionalSettings expected;
    };
    // In the short notation "/" and ":" stand for whatever separator is set, and minutes are "n"
    // because "m" is the month. So Finland's "H.mm.ss" becomes "h:nn:ss", with the dot kept only
    // in the separator field.
    const Case cases[] = {
        {"Brazil", L",", L".", L"/", L"dd/MM/yyyy", L":", L"HH:mm:ss", {',', '.', '/', ':', "dd/mm/yyyy", "hh:nn:ss"}},
        {"Germany", L",", L".", L".", L"dd.MM.yyyy", L":", L"HH:mm:ss", {',', '.', '.', ':', "dd/mm/yyyy", "hh:nn:ss"}},
        // 12-hour clock: the notation is 24-hour, the AM/PM marker goes.
        {"USA", L".", L",", L"/", L"M/d/yyyy", L":", L"h:mm:ss tt", {'.', ',', '/', ':', "m/d/yyyy", "h:nn:ss"}},
        {"Korea", L".", L",", L"-", L"yyyy-MM-dd", L":", L"tt h:mm:ss", {'.', ',', '-', ':', "yyyy/mm/dd", "h:nn:ss"}},
        {"Finland", L",", L" ", L".", L"d.M.yyyy", L".", L"H.mm.ss", {',', ' ', '.', '.', "d/m/yyyy", "h:nn:ss"}},
        {"two-digit year", L",", L".", L"/", L"dd/MM/yy", L":", L"HH:mm", {',', '.', '/', ':', "dd/mm/yy", "hh:nn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the user's own values are back before the next case saves
        // them.
        UserLocaleOverride locale;
        locale.Change(LOCALE_SDECIMAL, c.decimal);
        locale.Change(LOCALE_STHOUSAND, c.thousand);
        locale.Change(LOCALE_SDATE, c.dateSep);
        locale.Change(LOCALE_SSHORTDATE, c.shortDate);
        locale.Change(LOCALE_STIME, c.timeSep);
        locale.Change(LOCALE_STIMEFORMAT, c.timeFormat);
        // A failed assertion inside Change leaves only Change. Without this return the case would
        // go on with settings half changed; returning also restores them.
        if (HasFatalFailure()) return;

        const platform::RegionalSettings rs = platform::ReadRegionalSettings();
        // Compared field by field, so a failure names the setting that went wrong.
        EXPECT_EQ(rs.decimalSeparator, c.expected.decimalSeparator);
        EXPECT_EQ(rs.thousandSeparator, c.expected.thousandSeparator);
        EXPECT_EQ(rs.dateSeparator, c.expected.dateSeparator);
        EXPECT_EQ(rs.timeSeparator, c.expected.timeSeparator);
        EXPECT_EQ(rs.shortDateFormat, c.expected.shortDateFormat);
        EXPECT_EQ(rs.longTimeFormat, c.expected.longTimeFormat);
    }
}

}  // namespace
}  // namespace qb::test
