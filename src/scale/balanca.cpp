/*
 * Runs the scale component that weighing code calls: one serial device, one driver object for the
 * selected model, and the state around them. Most calls go straight to the driver, which reaches
 * the device through this object. Choosing a model replaces the driver and carries its log and
 * position settings over. A weighing or a price transmission opens the scale when needed and a
 * guard object puts the earlier state back afterwards, also when the driver throws.
 */
#include "scale/balanca.h"

#include "app/system_clock.h"
#include "base/errors.h"
#include "scale/driver_registry.h"

namespace qb::scale {

// The device and the clock must be in place before the body creates the driver, because the
// driver's base constructor asks this object for its device. The first driver is for balNenhum,
// matching the initial value of fsModelo.
TBalanca::TBalanca(IClock* clock)
    : fsDevice(std::make_unique<platform::TSerialDevice>()), fsClock(clock != nullptr ? clock : &SystemClock()) {
    fsDevice->SetPorta("COM1");
    fsDevice->SetTimeOut(1);
    fsDevice->SetClock(fsClock);
    fsBAL = CriarDriver(balNenhum, this);
}

TBalanca::~TBalanca() {
    try {
        Desativar();
    } catch (...) {
        // closing never fails the destruction
    }
    // The driver goes first: it holds a plain pointer to the device, which must outlive it.
    fsBAL.reset();
    fsDevice.reset();
}

// The log target and the reply positions live in the driver, so they are copied out before the old
// driver is destroyed and set again on the new one. An unchanged model returns early and keeps the
// same driver object, with its last reading.
void TBalanca::SetModelo(TBalancaModelo value) {
    if (value == fsModelo) return;
    if (fsAtivo) throw Error("Não é possível mudar o Modelo com a Balança Ativa");
    const std::string arqLog = fsBAL->ArqLOG();
    TGravarLog onGravarLog = fsBAL->OnGravarLog();
    const int posIni = fsBAL->PosIni();
    const int posFim = fsBAL->PosFim();
    fsBAL.reset();
    fsBAL = CriarDriver(value, this);
    fsBAL->SetArqLOG(arqLog);
    fsBAL->SetOnGravarLog(std::move(onGravarLog));
    fsBAL->SetPosIni(posIni);
    fsBAL->SetPosFim(posFim);
    fsModelo = value;
}

std::string TBalanca::Porta() const { return fsDevice->Porta(); }

void TBalanca::SetPorta(const std::string& value) { fsDevice->SetPorta(value); }

// The flag changes only after the driver succeeds. When opening throws, the component stays
// inactive and a later call tries again.
void TBalanca::Ativar() {
    if (fsAtivo) return;
    fsBAL->Ativar();
    fsAtivo = true;
}

void TBalanca::Desativar() {
    if (!fsAtivo) return;
    fsBAL->Desativar();
    fsAtivo = false;
}

void TBalanca::SetAtivo(bool value) {
    if (value)
        Ativar();
    else
        Desativar();
}

namespace {

// Puts the activation state and the monitor flag back as they were, on every
// path out of a weighing.
class RestaurarEstado {
public:
    explicit RestaurarEstado(TBalanca& b) : scale_(b), fAtivo(b.Ativo()), monitor_(b.MonitorarBalanca()) {}
    // Both restores run even when re-activation throws, since an exception leaving a destructor
    // would end the program. A scale that was closed before the weighing is closed again; one that
    // was open stays open, because SetAtivo(true) on an active scale does nothing.
    ~RestaurarEstado() {
        try {
            scale_.SetAtivo(fAtivo);
        } catch (...) {
            // re-opening a port that was open before may fail; the caller's
            // own result or error is what matters here
        }
        scale_.SetMonitorarBalanca(monitor_);
    }
    RestaurarEstado(const RestaurarEstado&) = delete;
    RestaurarEstado& operator=(const RestaurarEstado&) = delete;

private:
    TBalanca& scale_;
    bool fAtivo;
    bool monitor_;
};

}  // namespace

// The guard must be built before the monitor flag is cleared, or it would save the cleared value.
// The OnLePeso handler runs while the scale is still active and the flag is still off; the earlier
// state returns after the handler ends, also if it throws.
double TBalanca::LePeso(int MillisecTimeOut) {
    RestaurarEstado restaurar(*this);
    SetMonitorarBalanca(false);
    if (!fsAtivo) Ativar();
    const double resultado = fsBAL->LePeso(MillisecTimeOut);
    if (fsOnLePeso) fsOnLePeso(fsBAL->UltimoPesoLido(), fsBAL->UltimaResposta());
    return resultado;
}

void TBalanca::SolicitarPeso() { fsBAL->SolicitarPeso(); }

double TBalanca::InterpretarRepostaPeso(const std::string& aResposta) {
    return fsBAL->InterpretarRepostaPeso(aResposta);
}

// aValor carries four decimal places, so a price of 12.34 is passed as 123400. A driver without
// this function throws, and the guard still closes a scale that was opened only for this call.
bool TBalanca::EnviarPrecoKg(Currency aValor, int aMillisecTimeOut) {
    RestaurarEstado restaurar(*this);
    if (!fsAtivo) Ativar();
    return fsBAL->EnviarPrecoKg(aValor, aMillisecTimeOut);
}

double TBalanca::UltimoPesoLido() const { return fsBAL->UltimoPesoLido(); }

std::string TBalanca::UltimaResposta() const { return fsBAL->UltimaResposta(); }

std::string TBalanca::ModeloStr() const { return fsBAL->ModeloStr(); }

int TBalanca::PosIni() const { return fsBAL->PosIni(); }

void TBalanca::SetPosIni(int value) { fsBAL->SetPosIni(value); }

int TBalanca::PosFim() const { return fsBAL->PosFim(); }

void TBalanca::SetPosFim(int value) { fsBAL->SetPosFim(value); }

// Only the flag is kept: this program never polls the scale by timer.
void TBalanca::SetMonitorarBalanca(bool value) { fsMonitorarBalanca = value; }

}  // namespace qb::scale
