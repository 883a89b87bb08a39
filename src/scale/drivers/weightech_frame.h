#pragma once
// The fixed-length frame of the Weightech WT1000 and WT3000 ABS: after LF a
// frame of a set length, "1" first when the weight is moving, the weight at a
// set place.
#include <string_view>

namespace qb::scale {

struct WeightechFrame {
    int comprimento;  // frame length
    int inicioPeso;   // first character of the weight
    int tamanhoPeso;  // characters of the weight
};

inline constexpr WeightechFrame kFrameWT1000{25, 19, 7};
inline constexpr WeightechFrame kFrameWT3000_ABS{16, 8, 7};

double InterpretarFrameWeightech(std::string_view resposta, const WeightechFrame& frame);

}  // namespace qb::scale
