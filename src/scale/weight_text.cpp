#include "scale/weight_text.h"

#include <string>

#include "scale/balanca_class.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

double CodigoDaLetra(std::string_view text, std::string_view letters) {
    const std::string t = Trimmed(text);
    if (t.empty() || letters.find(t.front()) == std::string_view::npos) return kPesoSemPeso;
    switch (t.front()) {
        case 'I': return kPesoInstavel;
        case 'N': return kPesoNegativo;
        case 'S': return kPesoSobrecarga;
        case 'C': return kPesoToledoStatusC;
        case 'E': return kPesoToledoStatusE;
        default: return kPesoSemPeso;
    }
}

double ConverterTextoPeso(std::string_view text, int divisor, std::string_view letters) {
    if (auto peso = ToWeight(NormalizeSeparators(std::string(text)), divisor)) return *peso;
    return CodigoDaLetra(text, letters);
}

}  // namespace qb::scale
