/*
 * Turns command lines into the state of the simulated scale and builds readings from that state.
 * Apply checks an argument before storing it, so a rejected line returns an error text and changes
 * nothing. Settings last until another command replaces them, and NextReading copies those a frame
 * needs into a Reading.
 */
#include "scale_state.h"

#include <sstream>

namespace qb::sim {
namespace {

bool ReadNonNegative(std::istringstream& in, int& out) {
    // Extraction stops at the first character that cannot belong to an integer, so "12.5" stores
    // 12 and the rest is ignored.
    int v = -1;
    if (!(in >> v) || v < 0) return false;
    out = v;
    return true;
}

}  // namespace

std::string ScaleState::Apply(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "weight") {
        double v = 0;
        if (!(in >> v) || v < 0) return "weight needs a number of kilograms";
        kg = v;
        steady = Reading::Kind::Stable;
        // Counting must be sent after the weight, since this clears it. Pending unstable replies
        // stay: after "unstable 2" and "weight 3", two readings are still unstable.
        silent = garbage = stream = counting = false;
        trickleMs = 0;
    } else if (cmd == "unstable") {
        if (!ReadNonNegative(in, unstableLeft)) return "unstable needs a count";
    } else if (cmd == "negative") {
        steady = Reading::Kind::Negative;
    } else if (cmd == "overweight") {
        steady = Reading::Kind::Overweight;
    } else if (cmd == "stable") {
        steady = Reading::Kind::Stable;
        unstableLeft = 0;
    } else if (cmd == "silent") {
        silent = true;
    } else if (cmd == "talk") {
        silent = false;
    } else if (cmd == "garbage") {
        garbage = true;
    } else if (cmd == "clean") {
        garbage = false;
    } else if (cmd == "split") {
        if (!ReadNonNegative(in, splitMs)) return "split needs milliseconds";
    } else if (cmd == "delay") {
        if (!ReadNonNegative(in, delayMs)) return "delay needs milliseconds";
    } else if (cmd == "stream") {
        stream = true;
    } else if (cmd == "trickle") {
        if (!ReadNonNegative(in, trickleMs)) return "trickle needs milliseconds";
    } else if (cmd == "decimals") {
        int d = 0;
        if (!(in >> d) || d < 1 || d > 4) return "decimals is 1 to 4";
        // Both fields change together so they agree: 2 sets twoDecimals, 3 clears it.
        twoDecimals = d == 2;
        decimals = d;
    } else if (cmd == "increment") {
        int step = 0;
        if (!(in >> step) || (step != 1 && step != 2 && step != 5)) return "increment is 1, 2 or 5";
        increment = step;
    } else if (cmd == "checksum") {
        std::string onOff;
        if (!(in >> onOff) || (onOff != "on" && onOff != "off")) return "checksum is on or off";
        checksum = onOff == "on";
    } else if (cmd == "counting") {
        counting = true;
    } else {
        return "unknown command: " + cmd;
    }
    return {};
}

Reading ScaleState::NextReading() {
    Reading r;
    r.kg = kg;
    r.twoDecimals = twoDecimals;
    r.decimals = decimals;
    r.increment = increment;
    r.checksum = checksum;
    r.counting = counting;
    // Unstable replies come before the steady kind: "negative" then "unstable 2" gives two
    // Unstable readings, then Negative ones.
    if (unstableLeft > 0) {
        --unstableLeft;
        r.kind = Reading::Kind::Unstable;
    } else {
        r.kind = steady;
    }
    return r;
}

}  // namespace qb::sim
