/*
 * Works out which bytes a receiver gets when its serial settings differ from the sender's, and
 * converts those settings to and from text such as 9600,8,N,1. Reclock has Bits turn the bytes
 * into line levels on the sender's clock, then samples those levels on the receiver's clock.
 * ParityBit serves both ends: it adds the sender's bit and checks the receiver's.
 */
#include "line_format.h"

#include <cstdio>
#include <vector>

namespace qb::sim {
namespace {

// For value 3 with 8 data bits there are two ones, so E gives 0 and O gives 1.
int ParityBit(unsigned value, int dataBits, char parity) {
    int ones = 0;
    for (int i = 0; i < dataBits; ++i) ones += (value >> i) & 1;
    switch (parity) {
        case 'E':
            return ones & 1;
        case 'O':
            return (ones & 1) ^ 1;
        case 'M':
            return 1;
        case 'S':
            return 0;
        default:
            return -1;  // no parity bit
    }
}

// The sender's bits, one entry a bit time: start 0, data LSB first, parity, stop 1s.
std::vector<int> Bits(const std::string& bytes, const LineFormat& f) {
    std::vector<int> bits;
    for (unsigned char c : bytes) {
        // Bits above the data width are never sent: with 7 data bits, 0xC1 goes out as 0x41.
        const unsigned v = c & ((1u << f.data) - 1);
        bits.push_back(0);
        for (int i = 0; i < f.data; ++i) bits.push_back(static_cast<int>((v >> i) & 1));
        if (const int p = ParityBit(v, f.data, f.parity); p >= 0) bits.push_back(p);
        for (int i = 0; i < f.stop; ++i) bits.push_back(1);
    }
    return bits;
}

}  // namespace

std::string LineFormat::Text() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d,%d,%c,%d", baud, data, parity, stop);
    return buf;
}

bool ParseLineFormat(const std::string& text, LineFormat& out) {
    int baud = 0, data = 0, stop = 0;
    char parity = 0;
    char tail = 0;
    // The extra %c catches trailing text: 9600,8,N,1 converts four fields, 9600,8,N,1x converts
    // five and is refused. out is written only after the checks pass, so a failure leaves it
    // unchanged.
    if (std::sscanf(text.c_str(), "%d,%d,%c,%d%c", &baud, &data, &parity, &stop, &tail) != 4) return false;
    if (parity >= 'a' && parity <= 'z') parity = static_cast<char>(parity - 'a' + 'A');
    if (baud < 50 || data < 5 || data > 8 || (stop != 1 && stop != 2)) return false;
    if (parity != 'N' && parity != 'E' && parity != 'O' && parity != 'M' && parity != 'S') return false;
    out.baud = baud;
    out.data = data;
    out.parity = parity;
    out.stop = stop;
    return true;
}

std::string Reclock(const std::string& bytes, const LineFormat& from, const LineFormat& to) {
    if (from.baud <= 0 || to.baud <= 0) return {};
    const std::vector<int> bits = Bits(bytes, from);
    const double senderBit = 1.0 / from.baud;
    const double receiverBit = 1.0 / to.baud;
    auto level = [&](double t) {
        if (t < 0) return 1;
        const auto i = static_cast<size_t>(t / senderBit);
        return i < bits.size() ? bits[i] : 1;  // idle after the last stop bit
    };
    const int parityBits = to.parity == 'N' ? 0 : 1;
    const double end = static_cast<double>(bits.size()) * senderBit;
    const double step = receiverBit / 16;  // a UART samples 16 times a bit
    std::string out;
    int previous = 1;
    for (double t = 0; t < end;) {
        const int now = level(t);
        // Only a fall from idle 1 to 0 can begin a character; otherwise the scan moves on by a
        // sixteenth of a bit.
        if (!(previous == 1 && now == 0)) {
            previous = now;
            t += step;
            continue;
        }
        const double start = t;
        if (level(start + receiverBit / 2) != 0) {  // a glitch, not a start bit
            previous = 0;
            t += step;
            continue;
        }
        unsigned value = 0;
        // Counted from the start edge, 1.5 bit times is the middle of data bit 0, 2.5 that of bit
        // 1, and so on.
        for (int i = 0; i < to.data; ++i) value |= static_cast<unsigned>(level(start + (1.5 + i) * receiverBit)) << i;
        bool bad = false;
        if (parityBits == 1) {
            const int got = level(start + (1.5 + to.data) * receiverBit);
            bad = to.checkParity && got != ParityBit(value, to.data, to.parity);
        }
        // With 8 data bits and no parity this is 9.5 bit times after the edge, or 10.5 with
        // parity. Only the first stop bit is sampled, so to.stop has no effect.
        const double stopAt = start + (1.5 + to.data + parityBits) * receiverBit;
        const int stopBit = level(stopAt);
        if (stopBit == 0) bad = true;
        // A character with a parity or framing error still yields one byte, a zero.
        out += bad ? '\0' : static_cast<char>(value);
        // after a low stop bit the receiver waits for the line to go idle again
        previous = stopBit;
        // Resuming just past the middle of the stop bit lets the scan see a next start bit that
        // comes early by the receiver's clock.
        t = stopAt + step;
    }
    return out;
}

}  // namespace qb::sim
