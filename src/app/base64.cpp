/*
 * Decodes four characters at a time into one to three bytes; places past the end of the input read
 * as "=".
 */
#include "app/base64.h"

namespace qb {
namespace {

// One above the largest sextet, so masking with 63 turns it into zero.
constexpr int kPad = 64;

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return kPad;
    return 0;
}

}  // namespace

std::string Base64Decode(const std::string& input) {
    std::string out;
    std::size_t i = 0;
    while (i < input.size()) {
        if (input[i] == '\r' || input[i] == '\n') {
            ++i;
            continue;
        }
        int s[4];
        for (int k = 0; k < 4; ++k) s[k] = i + k < input.size() ? SextetOf(input[i + k]) : kPad;
        // Padding only means something in the last two places.
        const int s0 = s[0] & 63, s1 = s[1] & 63;
        // "TWE=" gives 19, 22, 4 and kPad: the bytes are 76 | 1 = 77 and 96 | 1 = 97, "Ma".
        out += static_cast<char>((s0 << 2) | (s1 >> 4));
        if (s[2] != kPad) {
            out += static_cast<char>(((s1 & 0x0F) << 4) | (s[2] >> 2));
            if (s[3] != kPad) out += static_cast<char>(((s[2] & 0x03) << 6) | s[3]);
        }
        i += 4;
    }
    return out;
}

}  // namespace qb
