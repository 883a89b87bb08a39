#pragma once
// The process's regional settings, read once at start. Formats use the
// short notation of the regional settings: d, dd, m, mm, yy, yyyy for dates,
// h, hh, n, nn, s, ss (and "am/pm"-less 24-hour clock) for times, with the
// separators given below standing for "/" and ":".
#include <string>

namespace qb::platform {

struct RegionalSettings {
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "dd/mm/yyyy";  // "/" means dateSeparator
    std::string longTimeFormat = "hh:nn:ss";     // ":" means timeSeparator
};

// Reads them from the operating system (Windows: the user's regional
// settings; POSIX: LC_NUMERIC / LC_TIME of the environment, with the fixed
// dd/mm/yyyy hh:nn:ss form for the C/POSIX locale).
RegionalSettings ReadRegionalSettings();

}  // namespace qb::platform
