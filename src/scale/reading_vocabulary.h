#pragma once
// The small steps that the scale drivers are told in: cutting a reply into
// pieces, turning the pieces into numbers, status letters, and the line read.
// Positions are 1-based, as the scale protocols count them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {
class IClock;
}

namespace qb::platform {
class TSerialDevice;
}

namespace qb::scale {

// Control bytes of the scale protocols.
inline constexpr char SOH = '\x01';
inline constexpr char STX = '\x02';
inline constexpr char ETX = '\x03';
inline constexpr char EOT = '\x04';
inline constexpr char ENQ = '\x05';
inline constexpr char TAB = '\x09';
inline constexpr char LF = '\x0A';
inline constexpr char CR = '\x0D';

// n characters of s from position p; p below 1 counts as 1; p past the end or
// n below 1 gives an empty text; a count past the end stops at the end.
std::string Slice(std::string_view s, int p, int n);
// 1-based place of the first x in s at or after position from; 0 when absent.
int Pos(std::string_view x, std::string_view s, int from = 1);
// 1-based place of the last x in s; 0 when absent.
int LastPos(std::string_view x, std::string_view s);
bool Contains(std::string_view s, std::string_view x);
// The text with "-" put in front.
std::string Negated(std::string_view text);
// Leading and trailing characters of codes 0 to 32 removed.
std::string Trimmed(std::string_view s);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
// The character at 1-based position p, or '\0' when there is none.
char CharAt(std::string_view s, int p);
// Lines split at CR, LF or CR LF; a break at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view s);

// The decimal separator of the machine's regional settings.
char LocaleDecimalSeparator();
// Every "." and "," becomes the given separator (by default the machine's).
std::string NormalizeSeparators(std::string text, char separator = LocaleDecimalSeparator());

// Decimal conversion: blanks around it, an optional sign, digits and at most
// one decimal separator (only the one given). An integer text gives its whole
// value. No exponent, no infinities: the result is always finite.
std::optional<double> ToDecimal(std::string_view text, char separator = LocaleDecimalSeparator());
// A 32-bit signed integer (blanks around it and an optional sign).
std::optional<int> ToInt32(std::string_view text);
// Conversion with a divisor: a text that holds the machine's decimal separator
// is a decimal conversion, otherwise an integer divided by the divisor.
std::optional<double> ToWeight(std::string_view text, int divisor);

// Status letters: the first character of the trimmed text ("I" -1, "N" -2,
// "S" -10, "C" -11, "E" -12, only those listed in letters); any other
// character gives otherwise.
double StatusLetters(std::string_view text, std::string_view letters, double otherwise);

// The usual tail of an interpretation: convert with the divisor, or map the
// status letters of the same text when it is no number.
double WeightOrStatus(std::string_view text, int divisor, std::string_view letters, double otherwise);
double DecimalOrStatus(std::string_view text, std::string_view letters, double otherwise);

// A request: discard what waits in the receive and transmit buffers, then
// send the bytes.
void SendRequest(platform::TSerialDevice& device, std::string_view bytes);

// A line read: the bytes up to the next CR (not included); the bytes after it
// stay buffered for the next line. Fails when the line is not complete within
// timeoutMs.
std::string ReadLine(platform::TSerialDevice& device, int timeoutMs);

// Multi-line read of the scales that repeat their frame: count lines, each
// stored as the reply and interpreted. The reading is the last one when the
// last three agree, else -1 (unstable). All the lines together get timeoutMs
// on the clock (the device's time-out when it is 0 or less): a scale that streams lines without a CR, or trickles
// bytes, cannot keep the read going past it. A failed read raises.
double ReadAgreeingLines(platform::TSerialDevice& device, const IClock& clock, int count, int timeoutMs,
                         std::string& resposta, const std::function<double(const std::string&)>& interpretar);

}  // namespace qb::scale
