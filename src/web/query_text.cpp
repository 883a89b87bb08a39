/*
 * Reads parameters from a raw request target and converts reply text to Latin-1, keeping no state.
 * FirstQueryParam splits the query first and runs PercentDecode on the pieces afterwards;
 * Utf8ToLatin1 works independently of both. Malformed input is kept or replaced, not rejected.
 */
#include "web/query_text.h"

#include "base/text_util.h"

namespace qb::web {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a slash. The output is not scanned again, so "%2B"
            // yields a real plus and "%2541" yields "%41".
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> FirstQueryParam(std::string_view target, std::string_view name) {
    const size_t question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    // A fragment never reaches a server, but a hand-made request may carry one.
    if (const size_t hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);

    const std::string wanted = text::UpperAscii(std::string(name));
    while (!query.empty()) {
        // Separators are looked for before decoding, so an escaped %26 or %3D stays part of its
        // name or value.
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);

        const size_t eq = pair.find('=');
        const std::string key = PercentDecode(pair.substr(0, eq));
        if (text::UpperAscii(key) == wanted) {
            // Only the first '=' splits: "a=b=c" has the value "b=c". The first matching name
            // wins, even with an empty value.
            return eq == std::string_view::npos ? std::string{} : PercentDecode(pair.substr(eq + 1));
        }
    }
    return std::nullopt;
}

std::string Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        // Two-byte sequences C2/C3 xx hold exactly U+0080..U+00FF.
        if ((b0 == 0xC2 || b0 == 0xC3) && i + 1 < utf8.size() &&
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            // "ã" is C3 A3: (3 << 6) | 0x23 = 0xE3, its Latin-1 byte.
            out += static_cast<char>(((b0 & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            i += 2;
            continue;
        }
        // Anything else: skip the whole sequence (lead byte + continuations).
        out += '?';
        // Steps past the lead byte unconditionally, which guarantees progress; E2 82 AC then
        // becomes one "?", not three.
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

}  // namespace qb::web
