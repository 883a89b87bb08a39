/*
 * Works out the user's number, date and time formats from the locale variables of the environment.
 * ReadRegionalSettings picks a locale name for each category, loads that locale and passes its
 * strftime patterns through the two converters, which first expand composites such as %T. The
 * converters write '/' and ':' as placeholders and report the real separator beside the pattern.
 * Whatever cannot be read or expressed leaves the defaults standing.
 */
#include "platform/posix/locale_posix.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "platform/regional_settings.h"

namespace qb::platform {
namespace posix {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// Expands the composite formats before conversion.
std::string ExpandComposites(const std::string& format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char c = format[i + 1];
            // the composite conversions, spelt out so that each part is known
            static constexpr std::pair<char, const char*> kComposites[] = {
                {'D', "%m/%d/%y"}, {'F', "%Y-%m-%d"}, {'T', "%H:%M:%S"}, {'R', "%H:%M"}, {'r', "%I:%M:%S %p"}};
            const auto* composite = std::find_if(std::begin(kComposites), std::end(kComposites),
                                                 [c](const auto& k) { return k.first == c; });
            if (composite != std::end(kComposites)) {
                out += composite->second;
                ++i;
                continue;
            }
            // Both characters are copied together, so "%%D" stays a literal percent and a D
            // instead of being taken for %D.
            out += format[i];
            out += format[++i];
            continue;
        }
        out += format[i];
    }
    return out;
}

}  // namespace

std::string LocaleNameFor(const char* category) {
    // A variable set to the empty string counts as unset and the next one is tried.
    for (const std::string& v : {Env("LC_ALL"), Env(category), Env("LANG")})
        if (!v.empty()) return v;
    return "C";
}

// The prefix test takes in names such as "C.UTF-8".
bool IsPlainCLocale(const std::string& name) { return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0; }

// "%d.%m.%Y" gives "dd/mm/yyyy" with separator '.': each '.' after the day becomes '/', and the
// caller learns the real character from the separator field.
std::optional<DateFormat> DateFormatFromStrftime(const std::string& format) {
    const std::string f = ExpandComposites(format);
    DateFormat out;
    bool day = false, month = false, year = false, separatorSeen = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size()) {
            char c = f[++i];
            if ((c == 'E' || c == 'O') && i + 1 < f.size()) c = f[++i];  // alternative-era modifiers
            switch (c) {
                case 'd':
                    out.shortDateFormat += "dd";
                    day = true;
                    break;
                case 'e':
                    out.shortDateFormat += "d";
                    day = true;
                    break;
                case 'm':
                    out.shortDateFormat += "mm";
                    month = true;
                    break;
                case 'Y':
                    out.shortDateFormat += "yyyy";
                    year = true;
                    break;
                case 'y':
                    out.shortDateFormat += "yy";
                    year = true;
                    break;
                default:
                    return std::nullopt;  // names of months or week days have no short form
            }
            continue;
        }
        if (!day && !month && !year) continue;  // leading literal text is dropped
        // The first literal after a field becomes the separator; other literals are kept as they
        // are, so "%d. %m. %Y" gives "dd/ mm/ yyyy".
        if (!separatorSeen) {
            out.separator = f[i];
            separatorSeen = true;
        }
        out.shortDateFormat += f[i] == out.separator ? '/' : f[i];
    }
    // Drops what follows the last field: "%Y. %m. %d." ends as "yyyy/ mm/ dd".
    while (!out.shortDateFormat.empty() && out.shortDateFormat.back() != 'd' && out.shortDateFormat.back() != 'm' &&
           out.shortDateFormat.back() != 'y')
        out.shortDateFormat.pop_back();
    if (!day || !month || !year || !separatorSeen) return std::nullopt;
    return out;
}

// "%I:%M:%S %p" gives "hh:nn:ss": the blank differs from the separator and is dropped, and %p adds
// nothing. Minutes are "nn" because "mm" already means months.
std::optional<TimeFormat> TimeFormatFromStrftime(const std::string& format) {
    const std::string f = ExpandComposites(format);
    TimeFormat out;
    bool hour = false, minute = false, separatorSeen = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size()) {
            char c = f[++i];
            if ((c == 'E' || c == 'O') && i + 1 < f.size()) c = f[++i];
            switch (c) {
                case 'H':
                case 'I':
                    out.longTimeFormat += "hh";
                    hour = true;
                    break;
                case 'k':
                case 'l':
                    out.longTimeFormat += "h";
                    hour = true;
                    break;
                case 'M':
                    out.longTimeFormat += "nn";
                    minute = true;
                    break;
                case 'S':
                    out.longTimeFormat += "ss";
                    break;
                case 'p':
                case 'P':
                case 'Z':
                case 'z':
                    break;  // the program keeps a 24-hour clock
                default:
                    return std::nullopt;
            }
            continue;
        }
        if (!hour) continue;
        if (!separatorSeen) {
            out.separator = f[i];
            separatorSeen = true;
        }
        if (f[i] == out.separator) out.longTimeFormat += ':';
        // other literal text (blanks before am/pm) is dropped
    }
    while (!out.longTimeFormat.empty() && out.longTimeFormat.back() == ':') out.longTimeFormat.pop_back();
    // Seconds may be missing: "%H:%M" is accepted as "hh:nn".
    if (!hour || !minute || !separatorSeen) return std::nullopt;
    return out;
}

}  // namespace posix

RegionalSettings ReadRegionalSettings() {
    RegionalSettings rs;  // the fixed dd/mm/yyyy hh:nn:ss form with "." decimals
    const std::string numericName = posix::LocaleNameFor("LC_NUMERIC");
    if (!posix::IsPlainCLocale(numericName)) {
        // Loads the locale as a separate object, so the program's global locale stays untouched. A
        // name the system does not have yields null and the defaults remain.
        if (locale_t loc = newlocale(LC_NUMERIC_MASK, numericName.c_str(), locale_t(0))) {
            const char* radix = nl_langinfo_l(RADIXCHAR, loc);
            // Only a single-byte character fits the char field. A separator of several bytes, such
            // as a no-break space in UTF-8, is passed over and the default kept.
            if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') rs.decimalSeparator = radix[0];
            const char* thousands = nl_langinfo_l(THOUSEP, loc);
            if (thousands != nullptr && thousands[0] != '\0' && thousands[1] == '\0')
                rs.thousandSeparator = thousands[0];
            // The strings from nl_langinfo_l belong to the locale object, so they are used before
            // it is freed.
            freelocale(loc);
        }
    }
    const std::string timeName = posix::LocaleNameFor("LC_TIME");
    if (!posix::IsPlainCLocale(timeName)) {
        if (locale_t loc = newlocale(LC_TIME_MASK, timeName.c_str(), locale_t(0))) {
            const auto date = posix::DateFormatFromStrftime(nl_langinfo_l(D_FMT, loc));
            const auto time = posix::TimeFormatFromStrftime(nl_langinfo_l(T_FMT, loc));
            // Both or neither: a date with a month name (%b) converts to nullopt, and then the
            // time format stays at its default too.
            if (date && time) {
                rs.shortDateFormat = date->shortDateFormat;
                rs.dateSeparator = date->separator;
                rs.longTimeFormat = time->longTimeFormat;
                rs.timeSeparator = time->separator;
            }
            freelocale(loc);
        }
    }
    return rs;
}

}  // namespace qb::platform
