/*
 * Thin wrappers that turn reply text into a weight or result code, both passing kPesoSemPeso to
 * their helper.
 */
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
    // Works on a copy; the caller's text stays unchanged.
    return WeightOrStatus(NormalizeSeparators(std::string(text)), divisor, letters, kPesoSemPeso);
}

}  // namespace qb::scale
