#pragma once
// The simulated scale's own line settings, and what a line whose two ends
// disagree about them delivers: the sender's bits, clocked out at its speed
// and framing, sampled by a receiver at its own.
#include <string>

namespace qb::sim {

struct LineFormat {
    int baud = 9600;
    int data = 8;              // 5 to 8
    char parity = 'N';         // N, E, O, M (mark), S (space)
    int stop = 1;              // 1 or 2
    bool checkParity = false;  // receiver side: a parity error delivers a NUL byte

    // Whether two ends frame bytes alike (the parity check is the receiver's own business).
    bool SameFraming(const LineFormat& o) const {
        return baud == o.baud && data == o.data && parity == o.parity && stop == o.stop;
    }
    std::string Text() const;  // "9600,8,N,1"
};

// "4800,7,E,1"; false when the text is not of that form or out of range.
bool ParseLineFormat(const std::string& text, LineFormat& out);

// The bytes a receiver set to `to` reads when a sender set to `from` sends
// `bytes` back to back: each bit held for the sender's bit time, the receiver
// waiting for a falling edge, checking the start bit at its middle and sampling
// its data, parity and stop bits at their middles. A low stop bit (framing
// error) and, with checkParity, a wrong parity deliver NUL, as a serial driver
// without error marking does. A speed of 0 or less on either end delivers nothing.
std::string Reclock(const std::string& bytes, const LineFormat& from, const LineFormat& to);

}  // namespace qb::sim
