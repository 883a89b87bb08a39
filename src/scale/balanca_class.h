#pragma once
// TBalancaClass: the driver base with the reading cycle. A driver knows one
// scale protocol: how to ask for a weight, how long to wait, how to read the
// reply into kilograms or a result code. Every driver is created and owned by
// a TBalanca and talks through the owner's serial device.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/serial_device.h"

namespace qb {
class IClock;
}

namespace qb::scale {

class TBalanca;

// Weight result codes: above 0 kilograms; the rest are codes.
inline constexpr double kPesoSemPeso = 0;
inline constexpr double kPesoInstavel = -1;
inline constexpr double kPesoNegativo = -2;
inline constexpr double kPesoErroComunicacao = -9;
inline constexpr double kPesoSobrecarga = -10;
inline constexpr double kPesoToledoStatusC = -11;
inline constexpr double kPesoToledoStatusE = -12;

// Fixed-point money with four decimal places (value * 10000).
using Currency = std::int64_t;

// Trace callback: a log line and an in-out "handled" flag.
using TGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;

class TBalancaClass {
public:
    // Fails with "Essa Classe deve ser instanciada por TBalanca" when owner is null.
    explicit TBalancaClass(TBalanca* owner);
    virtual ~TBalancaClass();
    TBalancaClass(const TBalancaClass&) = delete;
    TBalancaClass& operator=(const TBalancaClass&) = delete;

    virtual void Ativar();
    virtual void Desativar();
    virtual void SolicitarPeso();
    virtual void LeSerial(int MillisecTimeOut);
    virtual double LePeso(int MillisecTimeOut);
    virtual double InterpretarRepostaPeso(const std::string& aResposta);
    virtual bool EnviarPrecoKg(Currency aValor, int aMillisecTimeOut);

    const std::string& ModeloStr() const { return fpModeloStr; }
    bool Ativo() const { return fAtivo; }
    void SetAtivo(bool value);
    const std::string& ArqLOG() const { return fArqLOG; }
    void SetArqLOG(const std::string& value) { fArqLOG = value; }
    const TGravarLog& OnGravarLog() const { return fOnGravarLog; }
    void SetOnGravarLog(TGravarLog value) { fOnGravarLog = std::move(value); }
    int PosIni() const { return fPosIni; }
    void SetPosIni(int value) { fPosIni = value; }
    int PosFim() const { return fPosFim; }
    void SetPosFim(int value) { fPosFim = value; }
    const std::string& UltimaResposta() const { return fpUltimaResposta; }
    double UltimoPesoLido() const { return fpUltimoPesoLido; }

    // The trace writer (only active when ArqLOG or OnGravarLog is set).
    void GravarLog(const std::string& AString, bool Traduz = false, bool AdicionaTempo = true);

protected:
    // The repeating read.
    virtual double AguardarRespostaPeso(int aMillisecTimeOut, bool aReenviarSolicitarPeso = false);

    // Pauses and deadlines go through the owner's clock.
    IClock& Clock() const;

    bool fAtivo = false;
    TGravarLog fOnGravarLog;
    std::string fArqLOG;
    int fPosIni = 0;
    int fPosFim = 0;
    platform::TSerialDevice* fpDevice = nullptr;
    std::string fpModeloStr = "Generica";
    double fpUltimoPesoLido = 0;
    std::string fpUltimaResposta;

private:
    TBalanca* owner_ = nullptr;
};

}  // namespace qb::scale
