#include "scale/drivers/balanca_toledo9091_8530_8540.h"

#include "scale/drivers/toledo_continuous_frame.h"
#include "scale/reading_vocabulary.h"

namespace qb::scale {

TBalancaToledo9091_8530_8540::TBalancaToledo9091_8530_8540(TBalanca* owner) : TBalancaClass(owner) {
    fpModeloStr = "Toledo 9091 8530 8540";
}

double TBalancaToledo9091_8530_8540::InterpretarRepostaPeso(const std::string& aResposta) {
    if (aResposta.empty() || !Contains(aResposta, std::string_view(&STX, 1))) return kPesoErroComunicacao;
    // these indicators send the Toledo continuous frame: read as documented
    if (const auto continuo = ReadContinuousFrame(aResposta)) return *continuo;
    const std::string campo = CharAt(aResposta, 4) != ' ' ? Slice(aResposta, 4, 6) : Slice(aResposta, 5, 6);
    // any other reply: reported as the scale sends it, without a divisor
    return ToInt32(campo).value_or(0);
}

}  // namespace qb::scale
