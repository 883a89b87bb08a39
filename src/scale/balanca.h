#pragma once
// TBalanca: the scale component. Owns the serial device and the driver of the
// selected model. Not thread-safe: callers serialise whole sequences
// (deactivate, set model and line settings, activate, read).
#include <functional>
#include <memory>
#include <string>

#include "scale/balanca_class.h"
#include "scale/balanca_modelo.h"

namespace qb::scale {

// Reading event: Peso (weight or result code) and Resposta (raw reply bytes).
using TBalancaLePeso = std::function<void(double Peso, const std::string& Resposta)>;

class TBalanca {
public:
    // clock: pauses and deadlines of the reading cycle (nullptr: the system clock).
    explicit TBalanca(IClock* clock = nullptr);
    ~TBalanca();
    TBalanca(const TBalanca&) = delete;
    TBalanca& operator=(const TBalanca&) = delete;

    TBalancaModelo Modelo() const { return fsModelo; }
    void SetModelo(TBalancaModelo value);
    std::string Porta() const;
    void SetPorta(const std::string& value);
    platform::TSerialDevice& Device() { return *fsDevice; }

    void Ativar();
    void Desativar();
    bool Ativo() const { return fsAtivo; }
    void SetAtivo(bool value);

    double LePeso(int MillisecTimeOut);
    void SolicitarPeso();
    double InterpretarRepostaPeso(const std::string& aResposta);
    bool EnviarPrecoKg(Currency aValor, int aMillisecTimeOut);

    double UltimoPesoLido() const;
    std::string UltimaResposta() const;
    std::string ModeloStr() const;
    TBalancaClass& BAL() { return *fsBAL; }

    int PosIni() const;
    void SetPosIni(int value);
    int PosFim() const;
    void SetPosFim(int value);

    bool MonitorarBalanca() const { return fsMonitorarBalanca; }
    void SetMonitorarBalanca(bool value);
    int Intervalo() const { return fsIntervalo; }
    void SetIntervalo(int value) { fsIntervalo = value; }

    const TBalancaLePeso& OnLePeso() const { return fsOnLePeso; }
    void SetOnLePeso(TBalancaLePeso handler) { fsOnLePeso = std::move(handler); }

    IClock& Clock() const { return *fsClock; }

private:
    std::unique_ptr<platform::TSerialDevice> fsDevice;
    bool fsAtivo = false;
    TBalancaModelo fsModelo = balNenhum;
    std::unique_ptr<TBalancaClass> fsBAL;
    TBalancaLePeso fsOnLePeso;
    bool fsMonitorarBalanca = false;
    int fsIntervalo = 200;
    IClock* fsClock = nullptr;
};

}  // namespace qb::scale
