#pragma once
// The status frames of the Libratek scales ("ST,GS,+0001.500,kg" CR LF):
// "ST" stable with a weight, "OL" out of range, "US" moving. The seventh
// character is the weight's sign: "-" makes an ST frame negative (-2) and an
// OL frame below zero.
#include <string_view>

namespace qb::scale {

// weightText: the weight of an ST frame (a failed conversion gives -9);
// olFrame: the frame whose seventh character tells the side of an OL;
// otherwise: the result for any other frame.
double InterpretarFrameLibratek(std::string_view resposta, std::string_view weightText, std::string_view olFrame,
                                double otherwise);

}  // namespace qb::scale
