#pragma once
// What each simulated scale model expects and sends: one row per model in
// kModelFrames (model_frames.cpp). Adding a model = a frame function and a row.
#include <span>
#include <string>
#include <string_view>

namespace qb::sim {

// What the scale has on its platter at the moment of a reply.
struct Reading {
    enum class Kind { Stable, Unstable, Negative, Overweight };
    Kind kind = Kind::Stable;
    double kg = 0;             // the weight of a stable reading
    bool twoDecimals = false;  // the scale set to two decimal places (where the model can be)
    int decimals = 3;          // decimal places of the continuous frame (1 to 4)
    int increment = 1;         // display increment of the continuous frame (1, 2 or 5)
    bool checksum = false;     // the continuous frame ends with its checksum byte
    bool counting = false;     // counting mode: kg is a number of pieces (Digitron UL)
};

// The bytes of one reply.
using FrameBuilder = std::string (*)(const Reading& r);

struct ModelFrames {
    std::string_view name;     // as given to --model (the model list's name, or a variant)
    std::string_view request;  // the bytes that ask for a weight; empty: the scale sends on its own
    FrameBuilder frame;
};

std::span<const ModelFrames> AllModelFrames();
// nullptr when there is no such model.
const ModelFrames* FindModelFrames(std::string_view name);

// Helpers for frame functions.
// The weight as a zero-padded integer of `width` digits in units of 1/divisor kg
// (1000 grams, 100 tens of grams), rounded.
std::string Digits(double kg, int divisor, int width);
// The weight as a decimal text with `decimals` places and the given point.
std::string Decimal(double kg, int decimals, char point = '.');

}  // namespace qb::sim
