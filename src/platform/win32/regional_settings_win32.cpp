// The user's regional settings, turned into the short format notation of
// regional_settings.h (d/m/y for dates, h/n/s for times, "/" and ":" standing
// for the separators).
#include <windows.h>

#include <string>

#include "platform/regional_settings.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

bool ReadLocaleText(LCTYPE type, std::wstring& out) {
    wchar_t buffer[128];
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, static_cast<int>(std::size(buffer)));
    if (n <= 1) return false;  // n counts the terminating zero
    out.assign(buffer, static_cast<size_t>(n - 1));
    return true;
}

// One ASCII character of a separator; anything else (a no-break space, say)
// cannot stand in a one-byte field and keeps the fallback.
char SeparatorChar(LCTYPE type, char fallback) {
    std::wstring text;
    if (!ReadLocaleText(type, text)) return fallback;
    if (text[0] == 0x00A0 || text[0] == 0x202F) return ' ';
    return text[0] < 0x80 ? static_cast<char>(text[0]) : fallback;
}

size_t RunLength(const std::wstring& s, size_t i) {
    size_t j = i;
    while (j < s.size() && s[j] == s[i]) ++j;
    return j - i;
}

// Copies a quoted literal ('...', with '' for a quote) unchanged; returns
// the index after it.
size_t CopyQuoted(const std::wstring& s, size_t i, std::wstring& out) {
    out += s[i++];
    while (i < s.size()) {
        out += s[i];
        if (s[i++] == L'\'') {
            if (i < s.size() && s[i] == L'\'') {
                out += s[i++];
                continue;
            }
            break;
        }
    }
    return i;
}

// Walks a Windows picture string: quoted text is copied, the regional
// separator becomes sepOut, and each run of one letter goes to token(letter,
// run length, index after the run, out), which returns how many more
// characters to skip.
template <typename Token>
std::wstring TranslateFormat(const std::wstring& win, const std::wstring& separator, wchar_t sepOut, Token token) {
    std::wstring out;
    size_t i = 0;
    while (i < win.size()) {
        const wchar_t c = win[i];
        if (c == L'\'') {
            i = CopyQuoted(win, i, out);
            continue;
        }
        if (!separator.empty() && win.compare(i, separator.size(), separator) == 0) {
            out += sepOut;
            i += separator.size();
            continue;
        }
        const size_t run = RunLength(win, i);
        i += run;
        i += token(c, run, i, out);
    }
    return out;
}

std::wstring TranslateDate(const std::wstring& win, const std::wstring& separator) {
    return TranslateFormat(win, separator, L'/', [](wchar_t c, size_t run, size_t, std::wstring& out) -> size_t {
        switch (c) {
            case L'd':
                out.append(run, L'd');
                break;
            case L'M':
                out.append(run, L'm');
                break;
            case L'y':
                out += run <= 2 ? L"yy" : L"yyyy";
                break;
            case L'g':
                break;  // era names have no place in the notation
            default:
                out.append(run, c);
                break;
        }
        return 0;
    });
}

std::wstring TranslateTime(const std::wstring& win, const std::wstring& separator) {
    return TranslateFormat(win, separator, L':',
                           [&win](wchar_t c, size_t run, size_t next, std::wstring& out) -> size_t {
                               switch (c) {
                                   case L'h':
                                   case L'H':
                                       out += run >= 2 ? L"hh" : L"h";
                                       break;
                                   case L'm':
                                       out += run >= 2 ? L"nn" : L"n";
                                       break;
                                   case L's':
                                       out += run >= 2 ? L"ss" : L"s";
                                       break;
                                   case L't':
                                       // The notation has a 24-hour clock only: drop the AM/PM marker
                                       // and the blank that joined it to the time.
                                       if (!out.empty() && out.back() == L' ') out.pop_back();
                                       if (next < win.size() && win[next] == L' ' && out.empty()) return 1;
                                       break;
                                   default:
                                       out.append(run, c);
                                       break;
                               }
                               return 0;
                           });
}

}  // namespace

RegionalSettings ReadRegionalSettings() {
    RegionalSettings rs;
    rs.decimalSeparator = SeparatorChar(LOCALE_SDECIMAL, rs.decimalSeparator);
    rs.thousandSeparator = SeparatorChar(LOCALE_STHOUSAND, rs.thousandSeparator);
    rs.dateSeparator = SeparatorChar(LOCALE_SDATE, rs.dateSeparator);
    rs.timeSeparator = SeparatorChar(LOCALE_STIME, rs.timeSeparator);

    std::wstring dateSep;
    std::wstring timeSep;
    ReadLocaleText(LOCALE_SDATE, dateSep);
    ReadLocaleText(LOCALE_STIME, timeSep);
    std::wstring format;
    if (ReadLocaleText(LOCALE_SSHORTDATE, format)) {
        const std::string text = win32::Narrow(TranslateDate(format, dateSep));
        if (!text.empty()) rs.shortDateFormat = text;
    }
    if (ReadLocaleText(LOCALE_STIMEFORMAT, format)) {
        const std::string text = win32::Narrow(TranslateTime(format, timeSep));
        if (!text.empty()) rs.longTimeFormat = text;
    }
    return rs;
}

}  // namespace qb::platform
