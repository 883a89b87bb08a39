/*
 * Reads several lines per request and turns each into one weight. LeSerial passes
 * InterpretarRepostaPeso to ReadAgreeingLines as the reader of a line; that method looks up net,
 * tare and gross by their tags and chooses between them.
 */
#include "scale/drivers/balanca_lucas_tec.h"

#include <exception>

#include "scale/reading_vocabulary.h"

namespace qb::scale {

namespace {

// The number written just before a tag such as "kg B": the last blank-separated
// word before it, 0 when the tag is missing or nothing but the number precedes it.
double ValorDaEtiqueta(std::string_view texto, std::string_view etiqueta) {
    const int p = Pos(Upper(etiqueta), Upper(texto));
    if (p == 0) return 0;
    // For "T 1.250 kg L", p is 9 and antes is "T 1.250"; the blank at 2 leaves "1.250".
    const std::string antes = Trimmed(texto.substr(0, static_cast<size_t>(p) - 1));
    const int branco = LastPos(" ", antes);
    if (branco == 0) return 0;
    const std::string palavra = antes.substr(static_cast<size_t>(branco));
    return ToWeight(NormalizeSeparators(palavra), 1000).value_or(0);
}

}  // namespace

TBalancaLucasTec::TBalancaLucasTec(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "LucasTec"; }

void TBalancaLucasTec::LeSerial(int MillisecTimeOut) {
    // Cleared first, so a failed read cannot leave the previous weight standing.
    fpUltimoPesoLido = kPesoSemPeso;
    fpUltimaResposta.clear();
    try {
        fpUltimoPesoLido =
            ReadAgreeingLines(*fpDevice, Clock(), 4, MillisecTimeOut, fpUltimaResposta,
                              [this](const std::string& linha) { return InterpretarRepostaPeso(linha); });
    } catch (const std::exception& e) {
        fpUltimoPesoLido = kPesoErroComunicacao;
        // The error text takes the place of the reply.
        fpUltimaResposta = e.what();
    } catch (...) {
        fpUltimoPesoLido = kPesoErroComunicacao;
    }
}

double TBalancaLucasTec::InterpretarRepostaPeso(const std::string& aResposta) {
    const int stx = Pos(std::string_view(&STX, 1), aResposta);
    // The 1-based STX position is also the 0-based index just after it; 0 keeps the whole line.
    const std::string_view texto = std::string_view(aResposta).substr(static_cast<size_t>(stx));
    if (!Contains(texto, "kg B ")) return kPesoSemPeso;
    const double liquido = ValorDaEtiqueta(texto, "kg L");
    const double tara = ValorDaEtiqueta(texto, "kg T");
    const double bruto = ValorDaEtiqueta(texto, "kg B");
    if (tara > bruto) return kPesoNegativo;
    // A net value of 0, also the result of a missing tag, falls back to the gross weight.
    return liquido > 0 ? liquido : bruto;
}

}  // namespace qb::scale
