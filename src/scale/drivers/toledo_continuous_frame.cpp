#include "scale/drivers/toledo_continuous_frame.h"

#include <cctype>

#include "scale/balanca_class.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {
namespace {

constexpr size_t kStatusA = 1, kStatusB = 2, kWeight = 4, kDigits = 12, kCr = 16, kChecksum = 17;

bool Bit(char byte, int bit) { return (static_cast<unsigned char>(byte) >> bit & 1) != 0; }

// 10 for one decimal place (code 3) up to 10000 for four (code 6); 0 for the
// codes that are not a well-formed frame.
int DivisorOfStatusA(char statusA) {
    const int code = static_cast<unsigned char>(statusA) & 0x07;
    if (code < 3 || code > 6) return 0;
    int divisor = 1;
    for (int i = 2; i < code; ++i) divisor *= 10;
    return divisor;
}

bool AllDigits(std::string_view s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool ChecksumMatches(std::string_view frame, char checksum) {
    unsigned sum = 0;
    for (char c : frame) sum += static_cast<unsigned char>(c);
    return ((0x80 - (sum & 0x7F)) & 0x7F) == (static_cast<unsigned char>(checksum) & 0x7F);
}

// The frame whose STX stands at index s, when it is well formed.
std::optional<double> ReadFrameAt(std::string_view reply, size_t s) {
    if (reply.size() <= s + kCr || reply[s + kCr] != CR) return std::nullopt;
    const int divisor = DivisorOfStatusA(reply[s + kStatusA]);
    const std::string_view digits = reply.substr(s + kWeight, kDigits);
    if (divisor == 0 || !AllDigits(digits)) return std::nullopt;
    if (reply.size() > s + kChecksum && reply[s + kChecksum] != STX &&
        !ChecksumMatches(reply.substr(s, kChecksum), reply[s + kChecksum]))
        return kPesoErroComunicacao;
    if (const auto code = StatusWordBCode(reply[s + kStatusB])) return code;
    return *ToInt32(digits.substr(0, 6)) / static_cast<double>(divisor);
}

}  // namespace

std::optional<double> StatusWordBCode(char statusB) {
    if (Bit(statusB, 2)) return kPesoSobrecarga;
    if (Bit(statusB, 1)) return kPesoNegativo;
    if (Bit(statusB, 3)) return kPesoInstavel;
    return std::nullopt;
}

std::optional<double> ReadContinuousFrame(std::string_view reply) {
    for (size_t end = reply.size(); end > 0;) {
        const size_t s = reply.rfind(STX, end - 1);
        if (s == std::string_view::npos) break;
        if (const auto reading = ReadFrameAt(reply, s)) return reading;
        // a complete frame of another layout is the latest word of the
        // scale; only a frame cut off by the end of the read is passed over
        if (reply.find_first_of(std::string_view("\r\x03", 2), s + 1) != std::string_view::npos) break;
        end = s;
    }
    return std::nullopt;
}

}  // namespace qb::scale
