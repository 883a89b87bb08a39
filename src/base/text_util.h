#pragma once
// Small text steps shared by the settings file, the log and the formats.
#include <string>

namespace qb::text {

// Without the blanks and tabs at both ends.
inline std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Only the letters a-z change: other bytes (accented letters) stay as they are.
inline std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// A non-negative number in decimal with leading zeros up to width digits.
inline std::string ZeroPad(long value, std::size_t width) {
    std::string s = std::to_string(value);
    while (s.size() < width) s.insert(s.begin(), '0');
    return s;
}

// Text from outside (a server's answer, a network error) made safe for one
// log line: control characters (CR, LF, tab, ESC, DEL and the C1 controls,
// in UTF-8 as in ANSI) become visible escapes such as "\\r", "\\n" and
// "\\x1B", so such a text can never start a line of its own.
std::string EscapeControls(const std::string& text);

}  // namespace qb::text
