#pragma once
// The frame of the Rinnert and Muller scales: "+", seven characters of weight
// ending in ETX.
#include <string_view>

namespace qb::scale {

// digitsWithoutEtx: a field that does not end in ETX keeps only its digits
// (the Muller reading of a field cut short).
double InterpretarFrameSinalMais(std::string_view resposta, bool digitsWithoutEtx);

}  // namespace qb::scale
