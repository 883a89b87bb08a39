#pragma once
// Numbers and dates as text, in the process's regional settings (read once at
// start). Tests may replace the settings to check point and comma machines.
#include <optional>
#include <string>

#include "base/datetime.h"
#include "platform/regional_settings.h"

namespace qb {

// The settings in force (read from the system on first use).
const platform::RegionalSettings& Regional();
void SetRegionalForTesting(const platform::RegionalSettings& settings);
void ResetRegionalForTesting();  // back to the system's

// General floating-point text: up to 15 significant digits, no trailing
// zeros, no thousands separator, exponent form only for very large or very
// small values, with the regional decimal separator ("1,5", "2", "-9").
std::string FloatToStr(double value);
// Same, with an explicit decimal separator.
std::string FloatToStr(double value, char decimalSeparator);

// A weight in kilograms with three decimals and the regional decimal
// separator, as the screen and the command line show it ("2,350"); a value
// that rounds to zero has no sign. The one place that spells a weight so.
std::string WeightText(double kg);
// Same, with an explicit decimal separator (the scale's log writes a point).
std::string WeightText(double kg, char decimalSeparator);

// Parses a decimal number written with the given decimal separator
// (optional sign, digits, at most one separator, optional exponent).
std::optional<double> StrToFloat(const std::string& text, char decimalSeparator);

// Short date + " " + long time, as the regional settings write them; only
// the date when the time of day is exactly midnight; no milliseconds.
std::string DateTimeToStr(DateTime value);
// Reads a text written by DateTimeToStr under the same settings.
std::optional<DateTime> StrToDateTime(const std::string& text);
// The short date alone / the long time alone.
std::string DateToStr(DateTime value);
std::string TimeToStr(DateTime value);
// The value written after a pattern of the regional kind (d, dd, m, mm, yy,
// yyyy, h, hh, n, nn, s, ss, z, zzz; "/" and ":" are the regional separators;
// anything else is copied): "dd/mm/yyyy hh:nn:ss.zzz".
std::string FormatDateTime(const std::string& pattern, DateTime value);

}  // namespace qb
