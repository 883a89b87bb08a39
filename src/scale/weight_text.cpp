#include "scale/weight_text.h"

#include <cstdio>
#include <string>

#include "scale/balanca_class.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

double CodigoDaLetra(std::string_view text, std::string_view letters) {
    return StatusLetters(text, letters, kPesoSemPeso);
}

double ConverterTextoPeso(std::string_view text, int divisor, std::string_view letters) {
    return WeightOrStatus(NormalizeSeparators(std::string(text)), divisor, letters, kPesoSemPeso);
}

std::string ThreeDecimalWeight(double kg) {
    char buffer[400];  // enough for the largest double in fixed form
    std::snprintf(buffer, sizeof buffer, "%.3f", kg);
    return buffer;
}

}  // namespace qb::scale
