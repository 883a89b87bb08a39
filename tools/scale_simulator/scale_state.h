#pragma once
// The simulated scale's state, changed by the commands of standard input.
#include <string>

#include "model_frames.h"

namespace qb::sim {

struct ScaleState {
    double kg = 1.5;
    Reading::Kind steady = Reading::Kind::Stable;  // what a reply shows once the unstable ones are used up
    int unstableLeft = 0;
    bool silent = false;
    bool garbage = false;
    bool twoDecimals = false;
    int decimals = 3;
    int increment = 1;
    bool checksum = false;
    bool counting = false;
    int splitMs = 0;
    int delayMs = 0;
    bool stream = false;  // frames back to back without end, lines ending in LF only
    int trickleMs = 0;    // one byte every trickleMs without end, never a CR (0: off)

    // Applies one command line; returns an error text, empty when it was applied.
    std::string Apply(const std::string& line);
    // True when it sends proper replies (not silent, not streaming or trickling).
    bool Answers() const { return !silent && !stream && trickleMs == 0; }
    // The reading of the next reply (uses up one unstable reply).
    Reading NextReading();
};

}  // namespace qb::sim
