#pragma once
// Toledo retail scales: ENQ, one read; the reply layout (variants A, B, C, Eth
// and P03) is recognised from the reply itself. A well-formed continuous frame
// (toledo_continuous_frame.h) is read with its own decimal places and status
// bits. Other replies of A or P03 with bit 3 of their status byte set switch
// the driver to two decimal places for good. A weight sent with a minus sign
// is negative (-2).
#include <string>

#include "scale/drivers/balanca_self_checkout.h"

namespace qb::scale {

class TBalancaToledo : public TBalancaSelfCheckout {
public:
    explicit TBalancaToledo(TBalanca* owner);

    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const std::string& aResposta) override;
    // Price per kilogram: STX, six digits of the price in cents, ETX; true on ACK.
    bool EnviarPrecoKg(Currency aValor, int aMillisecTimeOut) override;

    const std::string& Protocolo() const { return fpProtocolo; }
    int Decimais() const { return fpDecimais; }

    // Detectors: p is the position of the last STX (0 when none), 1-based.
    bool ProtocoloEthDetectado(int p, const std::string& aResposta) const;
    bool ProtocoloADetectado(int p, const std::string& aResposta) const;
    bool ProtocoloBDetectado(int p, const std::string& aResposta) const;
    bool ProtocoloP03Detectado(int p, const std::string& aResposta) const;

    // Extractors: the weight text of each layout.
    std::string InterpretarProtocoloA(const std::string& aResposta);
    std::string InterpretarProtocoloB(const std::string& aResposta);
    std::string InterpretarProtocoloC(const std::string& aResposta);
    std::string InterpretarProtocoloEth(const std::string& aResposta);
    std::string InterpretarProtocoloP03(const std::string& aResposta);

protected:
    std::string fpProtocolo = "Não Definido";
    int fpDecimais = 1000;
};

}  // namespace qb::scale
