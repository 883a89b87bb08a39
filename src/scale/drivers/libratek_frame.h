#pragma once
// The status frames of the Libratek scales: "ST" stable with a weight, "OL"
// out of range (a "-" as seventh character of the frame means below zero),
// "US" moving.
#include <string_view>

namespace qb::scale {

// weightText: the weight of an ST frame (a failed conversion gives -9);
// olFrame: the frame whose seventh character tells the side of an OL;
// otherwise: the result for any other frame.
double InterpretarFrameLibratek(std::string_view resposta, std::string_view weightText, std::string_view olFrame,
                                double otherwise);

}  // namespace qb::scale
