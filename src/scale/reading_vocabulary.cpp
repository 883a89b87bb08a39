/*
 * Cuts replies into pieces by 1-based position, turns the pieces into numbers or result codes, and
 * runs the line reads on the serial device. A failed conversion travels as an empty optional:
 * ToWeight chooses between ToDecimal and ToInt32, and WeightOrStatus and DecimalOrStatus turn to
 * StatusLetters only when no number came out. The text helpers keep no state of their own.
 * SendRequest empties the device's buffers, so it belongs before the read of its reply, not
 * between two reads of one reply.
 */
#include "scale/reading_vocabulary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/clock.h"
#include "app/format.h"
#include "base/text_util.h"
#include "platform/serial_device.h"
#include "scale/balanca_class.h"

namespace qb::scale {

std::string Slice(std::string_view s, int p, int n) {
    if (p < 1) p = 1;
    // The test on p also keeps substr from throwing. Slice("ABCDE", 4, 7) gives "DE".
    if (n < 1 || static_cast<size_t>(p) > s.size()) return {};
    return std::string(s.substr(static_cast<size_t>(p) - 1, static_cast<size_t>(n)));
}

// The sought text is the first argument, the searched one the second. An empty x gives 0, where
// find alone would report a match.
int Pos(std::string_view x, std::string_view s, int from) {
    if (from < 1) from = 1;
    if (x.empty() || static_cast<size_t>(from) > s.size()) return 0;
    size_t at = s.find(x, static_cast<size_t>(from) - 1);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int LastPos(std::string_view x, std::string_view s) {
    if (x.empty()) return 0;
    size_t at = s.rfind(x);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool Contains(std::string_view s, std::string_view x) { return s.find(x) != std::string_view::npos; }

// No sign or blank already there is removed: " 5" becomes "- 5", which ToDecimal and ToInt32
// refuse, so padded text has to be trimmed first.
std::string Negated(std::string_view text) {
    std::string out(1, '-');
    out.append(text.data(), text.size());
    return out;
}

// Where char is signed, bytes above 127 are negative and would pass for blanks without the cast.
static bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s[b])) ++b;
    while (e > b && IsBlankOrControl(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string Upper(std::string_view s) { return text::UpperAscii(std::string(s)); }

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// A NUL byte inside the text cannot be told from a position outside it.
char CharAt(std::string_view s, int p) {
    return p >= 1 && static_cast<size_t>(p) <= s.size() ? s[static_cast<size_t>(p) - 1] : '\0';
}

std::vector<std::string> SplitLines(std::string_view s) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == CR || c == LF) {
            lines.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is emptied before the next line
            // is gathered.
            current.clear();
            // CR LF is one break, but LF CR is two: "a", LF, CR, "b" gives "a", an empty line and
            // "b".
            if (c == CR && i + 1 < s.size() && s[i + 1] == LF) ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

char LocaleDecimalSeparator() { return Regional().decimalSeparator; }

std::string NormalizeSeparators(std::string text, char separator) {
    for (char& c : text)
        if (c == '.' || c == ',') c = separator;
    return text;
}

// Splits "  -12.5 " into sign and body; false when blanks are all there is.
static bool StripBlanksAndSign(std::string_view& text, bool& negative) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign with nothing after it also leaves an empty body and gives false.
    return !text.empty();
}

std::optional<double> ToDecimal(std::string_view text, char separator) {
    bool negative = false;
    if (!StripBlanksAndSign(text, negative)) return std::nullopt;
    // from_chars knows only the point, whatever the locale, so the text is copied with its
    // separator rewritten. With ',' as separator "12,5" becomes "12.5", while a typed "12.5" is
    // refused at its point.
    std::string plain;
    plain.reserve(text.size());
    bool seenSeparator = false, seenDigit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            seenDigit = true;
            plain += c;
        } else if (c == separator && !seenSeparator) {
            seenSeparator = true;
            plain += '.';
        } else {
            return std::nullopt;
        }
    }
    // A separator alone is no number, though ".5" and "5." are when the point is the separator.
    if (!seenDigit) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<int> ToInt32(std::string_view text) {
    bool negative = false;
    if (!StripBlanksAndSign(text, negative)) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The limit is one above the largest int so that 2147483648 can still become -2147483648
        // below. Leaving here also keeps value from overflowing on a long run of digits.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> ToWeight(std::string_view text, int divisor) {
    const char separator = LocaleDecimalSeparator();
    // The separator alone decides whether the divisor counts. With divisor 100 and ',' as
    // separator, "1234" gives 12.34 and so does "12,34"; "12.34" is then no integer either and
    // gives nothing.
    if (text.find(separator) != std::string_view::npos) return ToDecimal(text, separator);
    auto integer = ToInt32(text);
    if (!integer || divisor == 0) return std::nullopt;
    return static_cast<double>(*integer) / divisor;
}

double StatusLetters(std::string_view text, std::string_view letters, double otherwise) {
    std::string t = Trimmed(text);
    // An empty text stands as a blank, which gives otherwise whatever letters holds.
    char first = t.empty() ? ' ' : t.front();
    if (letters.find(first) == std::string_view::npos) return otherwise;
    switch (first) {
        case 'I':
            return kPesoInstavel;
        case 'N':
            return kPesoNegativo;
        case 'S':
            return kPesoSobrecarga;
        case 'C':
            return kPesoToledoStatusC;
        case 'E':
            return kPesoToledoStatusE;
        default:
            return otherwise;
    }
}

double WeightOrStatus(std::string_view text, int divisor, std::string_view letters, double otherwise) {
    // A number that ToWeight refuses, for instance because the divisor is 0, also goes on to
    // StatusLetters and comes out as otherwise, since no digit is a status letter.
    if (auto weight = ToWeight(text, divisor)) return *weight;
    return StatusLetters(text, letters, otherwise);
}

double DecimalOrStatus(std::string_view text, std::string_view letters, double otherwise) {
    if (auto weight = ToDecimal(text)) return *weight;
    return StatusLetters(text, letters, otherwise);
}

void SendRequest(platform::TSerialDevice& device, std::string_view bytes) {
    device.Limpar();
    device.EnviaString(std::string(bytes));
}

std::string ReadLine(platform::TSerialDevice& device, int timeoutMs) {
    return device.LeString(timeoutMs, 0, std::string(1, CR));
}

double ReadAgreeingLines(platform::TSerialDevice& device, const IClock& clock, int count, int timeoutMs,
                         std::string& resposta, const std::function<double(const std::string&)>& interpretar) {
    using std::chrono::duration_cast;
    // A time-out of 0 or less means the device's own, as for a single read.
    const int budgetMs = timeoutMs > 0 ? timeoutMs : device.TimeOut() * 1000;
    // One deadline is set before the loop and shared by its reads: of 1000 ms, a first line that
    // takes 400 ms leaves 600 ms for the rest.
    const auto deadline = clock.SteadyNow() + Milliseconds(budgetMs);
    std::vector<double> readings;
    for (int i = 0; i < count; ++i) {
        // Once the time is up a line already buffered is still taken, but
        // nothing more is waited for (1 ms: a time-out of 0 would mean the
        // device's default).
        const auto left = duration_cast<Milliseconds>(deadline - clock.SteadyNow()).count();
        // Each pass overwrites resposta, so the caller is left with the last line read, even when
        // a later read raises.
        resposta = ReadLine(device, static_cast<int>(std::max<long long>(left, 1)));
        readings.push_back(interpretar(resposta));
    }
    const size_t n = readings.size();
    // With fewer than three readings there is no agreement to test: the last one is returned as it
    // is, or 0 when count asked for none.
    if (n < 3) return n ? readings.back() : 0;
    // The comparison is exact and looks at the last three only: 5, 7, 7, 7 gives 7, but 7, 7, 7, 5
    // gives kPesoInstavel. Result codes are compared like weights.
    bool agree = readings[n - 1] == readings[n - 2] && readings[n - 2] == readings[n - 3];
    return agree ? readings[n - 1] : kPesoInstavel;
}

}  // namespace qb::scale
