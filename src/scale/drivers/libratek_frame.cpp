/*
 * Picks the result by the first two characters of the reply; the caller has already cut out the
 * weight text.
 */
#include "scale/drivers/libratek_frame.h"

#include "scale/balanca_class.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

double InterpretarFrameLibratek(std::string_view resposta, std::string_view weightText, std::string_view olFrame,
                                double otherwise) {
    const std::string_view tipo = resposta.substr(0, 2);
    if (tipo == "ST") {
        // Converted before the sign is looked at, so an unreadable weight is a communication error
        // even in a negative frame.
        const auto peso = ToDecimal(weightText);
        if (!peso) return kPesoErroComunicacao;
        return CharAt(resposta, 7) == '-' ? kPesoNegativo : *peso;
    }
    if (tipo == "OL") return CharAt(olFrame, 7) == '-' ? kPesoNegativo : kPesoSobrecarga;
    if (tipo == "US") return kPesoInstavel;
    return otherwise;
}

}  // namespace qb::scale
