/*
 * Turns dates, times and numbers into text and back by a set of regional settings. Split breaks a
 * DateTime into calendar and clock fields and Expand writes them out by a pattern; the other way,
 * StrToDateTime cuts its text at the first blank and gives the halves to ParseDate and ParseTime,
 * which share Numbers. Regional picks the settings from two mutex-guarded slots, where a test
 * override wins over the system's. Text that cannot be parsed comes back as nullopt.
 */
#include "app/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "base/text_util.h"

namespace qb {
namespace {

std::mutex gRegionalMutex;
std::optional<platform::RegionalSettings> gSystemRegional;
// While set, it hides the system settings; resetting it uncovers them again without a second read
// if they were already loaded.
std::optional<platform::RegionalSettings> gTestRegional;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

using text::Trim;

std::string TwoDigits(unsigned value) { return text::ZeroPad(long(value), 2); }

struct Fields {
    int year = 0;
    unsigned month = 0, day = 0;
    long hour = 0, minute = 0, second = 0, millisecond = 0;
};

Fields Split(DateTime value) {
    using namespace std::chrono;
    // Rounds down, not toward zero, so the time of day is not negative before 1970: one hour
    // before 1970-01-01 gives 1969-12-31 and 23:00.
    const auto dayPoint = floor<days>(value);
    const year_month_day ymd{dayPoint};
    const hh_mm_ss<Milliseconds> tod{value - dayPoint};
    Fields f;
    f.year = int(ymd.year());
    f.month = unsigned(ymd.month());
    f.day = unsigned(ymd.day());
    f.hour = long(tod.hours().count());
    f.minute = long(tod.minutes().count());
    f.second = long(tod.seconds().count());
    f.millisecond = long(tod.subseconds().count());
    return f;
}

// Expands a regional pattern (d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss,
// z, zzz; "/" and ":" stand for the separators; anything else literal).
std::string Expand(const std::string& pattern, const Fields& f, const platform::RegionalSettings& rs) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const char lower = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        std::size_t run = 1;
        // A run ignores case, so "Mm" counts as two letters, just like "mm".
        while (i + run < pattern.size() &&
               (pattern[i + run] == c || pattern[i + run] == char(lower - 'a' + 'A') || pattern[i + run] == lower))
            ++run;
        switch (lower) {
            case 'd':
                out += run >= 2 ? TwoDigits(f.day) : std::to_string(f.day);
                break;
            // The letter m is the month wherever it stands, even after the hours; minutes need n.
            case 'm':
                out += run >= 2 ? TwoDigits(f.month) : std::to_string(f.month);
                break;
            case 'y': {
                if (run <= 2) {
                    // The second remainder keeps the result in 0..99 for negative years too: 2023
                    // gives 23 and -1 gives 99.
                    out += TwoDigits(unsigned(((f.year % 100) + 100) % 100));
                } else {
                    out += text::ZeroPad(f.year, 4);
                }
                break;
            }
            case 'h':
                out += run >= 2 ? TwoDigits(unsigned(f.hour)) : std::to_string(f.hour);
                break;
            case 'n':
                out += run >= 2 ? TwoDigits(unsigned(f.minute)) : std::to_string(f.minute);
                break;
            case 's':
                out += run >= 2 ? TwoDigits(unsigned(f.second)) : std::to_string(f.second);
                break;
            case 'z': {
                // Seven milliseconds come out as "007" for zzz, but as "7" for z or zz.
                out += text::ZeroPad(f.millisecond, run >= 3 ? 3 : 1);
                break;
            }
            case '/':
                out.append(run, rs.dateSeparator);
                break;
            case ':':
                out.append(run, rs.timeSeparator);
                break;
            default:
                // Copied from the pattern itself, not from the lowered letter, so literals keep
                // their case.
                out.append(pattern, i, run);
                break;
        }
        i += run;
    }
    return out;
}

struct Number {
    long value = 0;
    // How many digits were typed, which the value alone loses: "05" is 5 with two digits.
    // ParseDate needs it to recognise short years.
    std::size_t digits = 0;
};

// Splits "12/5/2023" at the separator into numbers; nullopt when any part is
// not a plain decimal number.
std::optional<std::vector<Number>> Numbers(const std::string& text, char separator) {
    std::vector<Number> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        const std::string piece = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Nine digits at most keep the value within a 32-bit long. The empty test refuses doubled
        // or trailing separators, as in "12//2023".
        if (piece.empty() || piece.size() > 9) return std::nullopt;
        for (char c : piece)
            if (!IsDigit(c)) return std::nullopt;
        parts.push_back({std::strtol(piece.c_str(), nullptr, 10), piece.size()});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

std::optional<std::chrono::days> ParseDate(const std::string& text, const platform::RegionalSettings& rs) {
    // The order of day, month and year is the order of their letters in the short format.
    std::string order;
    // Only the first appearance of each letter counts: "dd/mm/yyyy" gives "dmy" and "m/d/yy" gives
    // "mdy".
    for (char c : rs.shortDateFormat) {
        const char lower = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if ((lower == 'd' || lower == 'm' || lower == 'y') && order.find(lower) == std::string::npos) order += lower;
    }
    // A format that lacks one of the three letters cannot tell the order, so day, month, year is
    // assumed.
    if (order.size() != 3) order = "dmy";
    const auto numbers = Numbers(text, rs.dateSeparator);
    if (!numbers || numbers->size() != 3) return std::nullopt;
    long day = 0, month = 0, year = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const Number& n = (*numbers)[i];
        if (order[i] == 'd') day = n.value;
        if (order[i] == 'm') month = n.value;
        if (order[i] == 'y') {
            // The digits typed decide, not the size of the value: "23" becomes 2023 and "75"
            // becomes 1975, while "0023" stays the year 23.
            year = n.value;
            // Two-digit years fall in the window of fifty years either side of 2000.
            if (n.digits <= 2) year += year < 50 ? 2000 : 1900;
        }
    }
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year(int(year)), std::chrono::month(unsigned(month)),
                             std::chrono::day(unsigned(day))};
    // ok() refuses days that the month does not have, such as 29/2/2023.
    if (year < 1 || year > 9999 || !ymd.ok()) return std::nullopt;
    // Counts days from 1970-01-01 on the local calendar; no time zone is applied.
    return local_days(ymd).time_since_epoch();
}

std::optional<Milliseconds> ParseTime(const std::string& text, const platform::RegionalSettings& rs) {
    std::string main = text;
    long millis = 0;
    // Accept an optional ".zzz" (or the decimal separator) after the seconds.
    const auto dot = main.find_first_of(std::string(".") + rs.decimalSeparator);
    // When the time separator is itself a point or the decimal separator, the character found may
    // stand between hours and minutes, so no fraction is split off.
    if (dot != std::string::npos && rs.timeSeparator != '.' && rs.timeSeparator != rs.decimalSeparator) {
        const std::string frac = main.substr(dot + 1);
        if (frac.empty() || frac.size() > 3) return std::nullopt;
        for (char c : frac)
            if (!IsDigit(c)) return std::nullopt;
        millis = std::strtol(frac.c_str(), nullptr, 10);
        // Missing digits count as zeros on the right: ".5" is 500 milliseconds and ".25" is 250.
        for (std::size_t i = frac.size(); i < 3; ++i) millis *= 10;
        main = main.substr(0, dot);
    }
    const auto numbers = Numbers(main, rs.timeSeparator);
    if (!numbers || numbers->size() < 2 || numbers->size() > 3) return std::nullopt;
    const long h = (*numbers)[0].value, n = (*numbers)[1].value, s = numbers->size() == 3 ? (*numbers)[2].value : 0;
    // Only upper bounds are tested, since Numbers lets no sign through.
    if (h > 23 || n > 59 || s > 59) return std::nullopt;
    // For "10:20:30.5": 10 * 60 + 20 = 620 minutes, then 37,230 seconds, then 37,230,500
    // milliseconds.
    return Milliseconds(((h * 60 + n) * 60 + s) * 1000 + millis);
}

}  // namespace

const platform::RegionalSettings& Regional() {
    std::lock_guard lock(gRegionalMutex);
    if (gTestRegional) return *gTestRegional;
    // Reading under the lock means that threads arriving together cause a single read; later calls
    // reuse the copy.
    if (!gSystemRegional) gSystemRegional = platform::ReadRegionalSettings();
    return *gSystemRegional;
}

void SetRegionalForTesting(const platform::RegionalSettings& settings) {
    std::lock_guard lock(gRegionalMutex);
    gTestRegional = settings;
}

void ResetRegionalForTesting() {
    std::lock_guard lock(gRegionalMutex);
    gTestRegional.reset();
}

std::string FloatToStr(double value) { return FloatToStr(value, Regional().decimalSeparator); }

std::string WeightText(double kg) { return WeightText(kg, Regional().decimalSeparator); }

std::string WeightText(double kg, char decimalSeparator) {
    // Infinities and NaN have no three-decimal form, so FloatToStr spells them as words.
    if (!std::isfinite(kg)) return FloatToStr(kg, decimalSeparator);
    char buffer[400];  // enough for the largest double in fixed form
    std::snprintf(buffer, sizeof buffer, "%.3f", kg);
    std::string text = buffer;
    // A small negative weight such as -0.0004 rounds to "-0.000"; the sign goes before the
    // separator is swapped, while the text still has its point.
    if (text == "-0.000") text = "0.000";
    for (char& c : text)
        if (c == '.') c = decimalSeparator;
    return text;
}

// Takes the number's significant digits and its power of ten apart, then places the separator by
// hand. Zero, NaN and the infinities leave early because the steps below rely on a finite number
// with a non-zero first digit.
std::string FloatToStr(double value, char decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // 15 significant digits, taken without any locale in the way.
    std::array<char, 64> buf{};
    // Fourteen decimals after the leading digit make fifteen significant ones, which hides binary
    // noise: 0.1 + 0.2 ends up as "0.3".
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 14);
    std::string sci(buf.data(), res.ptr);
    std::string sign;
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto ePos = sci.find('e');
    // Reads the signed power after the 'e': "e+03" gives 3 and "e-05" gives -5.
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    // Holds the digits without their point, since the exponent alone says where it belongs.
    // Trailing zeros are dropped, but one digit is kept.
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (IsDigit(sci[i])) digits += sci[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out;
    // 1e14 is still written out in full, while 1e15 becomes "1E15"; at the small end 0.00001 stays
    // plain and 0.000001 becomes "1E-6".
    if (exponent >= 15 || exponent < -5) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += decimalSeparator + digits.substr(1);
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent >= 0) {
        // With 1234.5 the digits are "12345" and the exponent is 3, so four digits go before the
        // separator.
        const std::size_t intLen = std::size_t(exponent) + 1;
        if (digits.size() <= intLen) {
            // Gives back the zeros dropped above: 1500 has digits "15" and needs four places, so
            // two zeros follow.
            out = digits + std::string(intLen - digits.size(), '0');
        } else {
            out = digits.substr(0, intLen) + decimalSeparator + digits.substr(intLen);
        }
    } else {
        // For 0.00012 the exponent is -4, so three zeros stand between the separator and "12".
        out = std::string("0") + decimalSeparator + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    return sign + out;
}

// Rewrites the text into the form std::from_chars reads, checking the grammar on the way, so the
// conversion does not depend on the process locale.
std::optional<double> StrToFloat(const std::string& text, char decimalSeparator) {
    const std::string t = Trim(text);
    std::string normal;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        // Only a minus is copied, because from_chars does not accept a leading plus.
        if (t[i] == '-') normal += '-';
        ++i;
    }
    bool anyDigit = false, separatorSeen = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (IsDigit(c)) {
            normal += c;
            anyDigit = true;
        } else if (c == decimalSeparator && !separatorSeen) {
            normal += '.';
            separatorSeen = true;
        } else {
            break;
        }
    }
    // Refuses a lone sign or separator; ",5" and "5," both pass.
    if (!anyDigit) return std::nullopt;
    if (i < t.size()) {
        // The mantissa loop stopped early, so only an exponent may follow. This also refuses a
        // second separator, or a point where the comma is the separator.
        if (t[i] != 'e' && t[i] != 'E') return std::nullopt;
        normal += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) normal += t[i++];
        const std::size_t expStart = i;
        for (; i < t.size() && IsDigit(t[i]); ++i) normal += t[i];
        // An exponent needs at least one digit and must end the text, so "1e" and "1e5x" both
        // fail.
        if (i == expStart || i != t.size()) return std::nullopt;
    }
    double value = 0;
    const auto res = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // A number beyond the range of double, such as "1e999", is refused here, not turned into
    // infinity.
    if (res.ec != std::errc() || res.ptr != normal.data() + normal.size()) return std::nullopt;
    return value;
}

std::string DateToStr(DateTime value) {
    const auto& rs = Regional();
    return Expand(rs.shortDateFormat, Split(value), rs);
}

std::string TimeToStr(DateTime value) {
    const auto& rs = Regional();
    return Expand(rs.longTimeFormat, Split(value), rs);
}

std::string FormatDateTime(const std::string& pattern, DateTime value) {
    return Expand(pattern, Split(value), Regional());
}

std::string DateTimeToStr(DateTime value) {
    const auto& rs = Regional();
    const Fields f = Split(value);
    std::string out = Expand(rs.shortDateFormat, f, rs);
    // The milliseconds count as well, so a moment just after midnight still gets its time part,
    // even if the long time format does not show them.
    if (f.hour != 0 || f.minute != 0 || f.second != 0 || f.millisecond != 0) {
        out += ' ';
        out += Expand(rs.longTimeFormat, f, rs);
    }
    return out;
}

std::optional<DateTime> StrToDateTime(const std::string& text) {
    const auto& rs = Regional();
    const std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    const auto blank = t.find(' ');
    const auto date = ParseDate(t.substr(0, blank), rs);
    if (!date) return std::nullopt;
    // A date alone means midnight, matching what DateTimeToStr leaves out.
    Milliseconds time{0};
    if (blank != std::string::npos) {
        // Trimming lets more than one blank stand between date and time.
        const auto parsed = ParseTime(Trim(t.substr(blank + 1)), rs);
        if (!parsed) return std::nullopt;
        time = *parsed;
    }
    return DateTime(*date + time);
}

}  // namespace qb
