/*
 * Turns accent-marked lines into weights and supplies that conversion to ReadAgreeingLines, which
 * reads the five lines.
 */
#include "scale/drivers/toledo_accent_lines.h"

#include "scale/balanca_class.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

double InterpretarLinhaToledoCrase(std::string_view linha) {
    const int p = Pos("`", linha);
    // a line without the accent reads as "I", which is no number: 0, not -1
    std::string texto = p == 0 ? std::string("I") : Slice(linha, p + 1, 6);
    // "`001.50" gives 1.5; text that does not convert gives 0.
    return ToDecimal(NormalizeSeparators(texto)).value_or(kPesoSemPeso);
}

void LerLinhasToledoCrase(platform::TSerialDevice& device, const IClock& clock, int timeoutMs, double& peso,
                          std::string& resposta) {
    // Both outputs are reset first so that a failed read cannot leave the previous weight or line
    // behind.
    peso = kPesoSemPeso;
    resposta.clear();
    try {
        peso = ReadAgreeingLines(device, clock, 5, timeoutMs, resposta,
                                 [](const std::string& linha) { return InterpretarLinhaToledoCrase(linha); });
    } catch (...) {
        // Exceptions from the device end here; the caller sees only the code.
        peso = kPesoErroComunicacao;
    }
}

}  // namespace qb::scale
