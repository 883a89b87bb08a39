/*
 * Converts the field after "+", or the whole reply when there is none, without applying a divisor.
 */
#include "scale/drivers/plus_sign_frame.h"

#include <string>

#include "scale/balanca_class.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

double InterpretarFrameSinalMais(std::string_view resposta, bool digitsWithoutEtx) {
    const int mais = Pos("+", resposta);
    std::string texto = mais > 0 ? Slice(resposta, mais + 1, 7) : std::string(resposta);
    if (!texto.empty() && texto.back() == ETX) {
        texto.pop_back();
    } else if (digitsWithoutEtx) {
        // The decimal mark and the status letters are dropped too: "01.5" becomes 015, and a field
        // without digits gives no weight.
        std::string digitos;
        for (char c : texto)
            if (c >= '0' && c <= '9') digitos += c;
        texto = digitos;
    }
    if (texto.empty()) return kPesoSemPeso;
    return DecimalOrStatus(NormalizeSeparators(texto), "INS", kPesoSemPeso);
}

}  // namespace qb::scale
