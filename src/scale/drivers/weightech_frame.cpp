/*
 * Cuts one fixed-length frame out of a reply, by the positions its caller passes in, and turns it
 * into a weight or a result code.
 */
#include "scale/drivers/weightech_frame.h"

#include "scale/balanca_class.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

double InterpretarFrameWeightech(std::string_view resposta, const WeightechFrame& frame) {
    const int lf = Pos(std::string_view(&LF, 1), resposta);
    // Without an LF the whole reply must itself be the frame; after an LF, bytes beyond the set
    // length are cut off and ignored.
    const std::string texto = lf > 0 ? Slice(resposta, lf + 1, frame.comprimento) : std::string(resposta);
    if (static_cast<int>(texto.size()) != frame.comprimento) return kPesoSemPeso;
    if (texto.front() == '1') return kPesoInstavel;
    const std::string peso = NormalizeSeparators(Slice(texto, frame.inicioPeso, frame.tamanhoPeso));
    return ToDecimal(peso).value_or(kPesoSemPeso);
}

}  // namespace qb::scale
