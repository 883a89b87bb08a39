/*
 * Waits for a reply through AguardarRespostaPeso and cuts the weight text out of its first frame.
 * Texts over ten characters are scaled here; shorter ones go to ConverterTextoPeso.
 */
#include "scale/drivers/balanca_filizola.h"

#include "scale/reading_vocabulary.h"
#include "scale/weight_text.h"

namespace qb::scale {

TBalancaFilizola::TBalancaFilizola(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Filizola"; }

double TBalancaFilizola::LePeso(int MillisecTimeOut) { return AguardarRespostaPeso(MillisecTimeOut, true); }

double TBalancaFilizola::InterpretarRepostaPeso(const std::string& aResposta) {
    const int inicio = Pos(std::string_view(&STX, 1), aResposta);
    int fim = Pos(std::string_view(&ETX, 1), aResposta, inicio + 1);
    if (fim == 0) fim = Pos(std::string_view(&CR, 1), aResposta, inicio + 1);
    // With no end mark, fim lies one past the last byte, so the cut below still keeps that byte.
    if (fim == 0) fim = static_cast<int>(aResposta.size()) + 1;
    const std::string texto = Trimmed(Slice(aResposta, inicio + 1, fim - inicio - 1));
    if (texto.empty()) return kPesoSemPeso;

    // Some Filizola models send a long frame: the weight is its first six digits, in grams.
    if (texto.size() > 10) {
        // "001250" at the head of a long frame gives 1250 / 1000 = 1.25.
        if (auto gramas = ToDecimal(NormalizeSeparators(texto.substr(0, 6)))) return *gramas / 1000;
        return CodigoDaLetra(texto, "INS");
    }
    return ConverterTextoPeso(texto, 1000, "INS");
}

}  // namespace qb::scale
