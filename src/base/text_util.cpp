/*
 * Rewrites control characters and Unicode line breaks as visible backslash escapes in one pass
 * over the bytes, looking ahead up to two bytes for those that UTF-8 spreads over several.
 */
#include "base/text_util.h"

namespace qb::text {
namespace {

void AppendHex(std::string& out, unsigned char byte) {
    static const char* const kHex = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

std::string EscapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The 0 used past the end fits neither multi-byte case, so a text that stops after 0xC2
        // keeps that byte unchanged.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            AppendHex(out, c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // The second byte alone gives the escape: C2 85 becomes \x85. Skipping it keeps 85
            // from being copied as well.
            AppendHex(out, next);  // a C1 control (NEL and others) in UTF-8
            ++i;
        } else if (c == 0xE2 && next == 0x80 && i + 2 < text.size() &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";  // line/paragraph separator
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace qb::text
