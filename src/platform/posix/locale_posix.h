#pragma once
// Helpers for reading the environment's locale, shared by the POSIX files.
#include <optional>
#include <string>

namespace qb::platform::posix {

// The locale name in force for a category ("LC_TIME", "LC_NUMERIC",
// "LC_CTYPE"): LC_ALL, then the category's variable, then LANG; "C" when none.
std::string LocaleNameFor(const char* category);
// True for the C/POSIX locales, which carry no regional formats of their own.
bool IsPlainCLocale(const std::string& name);

// Turns a strftime date format ("%d/%m/%Y") into the regional short-date
// notation ("dd/mm/yyyy") and reports its separator; nullopt when the format
// has no day, month and year.
struct DateFormat {
    std::string shortDateFormat;
    char separator = '/';
};
std::optional<DateFormat> DateFormatFromStrftime(const std::string& format);

// Same for a time format ("%H:%M:%S", "%T", "%I:%M:%S %p"); always a 24-hour clock.
struct TimeFormat {
    std::string longTimeFormat;
    char separator = ':';
};
std::optional<TimeFormat> TimeFormatFromStrftime(const std::string& format);

// Converts text between character sets with iconv. A character the target
// cannot hold becomes "?" (as the Windows conversion does) and the rest of
// the text goes on; an unknown character set leaves the text as it is.
std::string ConvertCharset(const std::string& input, const char* to, const char* from);

}  // namespace qb::platform::posix
