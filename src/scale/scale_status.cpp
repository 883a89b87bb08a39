#include "scale/scale_status.h"

#include <cmath>

#include "scale/balanca_class.h"
#include "scale/weighing_service.h"

namespace qb::scale {

namespace {

TPortState PortStateOf(TActivationOutcome outcome) {
    switch (outcome) {
        case TActivationOutcome::Activated: return TPortState::Open;
        case TActivationOutcome::Deactivated: return TPortState::Closed;
        case TActivationOutcome::ActivateFailed: return TPortState::OpenFailed;
        case TActivationOutcome::DeactivateFailed: return TPortState::CloseFailed;
        case TActivationOutcome::NoModel:
        case TActivationOutcome::NoPort: break;
    }
    return TPortState::NotActivated;
}

}  // namespace

void TScaleStatus::RecordActivation(const TActivationResult& result) {
    const TPortState before = port;
    const std::string portBefore = portName;
    ++version;
    activationVersion = version;
    port = PortStateOf(result.outcome);
    portName = result.porta;
    error = result.erro;
    // the same port opened again: the scale behind it is the one last read
    const bool reopened = port == TPortState::Open && before == TPortState::Open && portName == portBefore;
    if (!reopened) lampReading = TScaleReading{};
}

void TScaleStatus::RecordReading(double peso, bool failed, DateTime when) {
    ++version;
    reading = TScaleReading{version, peso, failed, port == TPortState::Open, when};
    if (reading.byActiveScale) lampReading = reading;
}

TLampState TScaleStatus::Lamp() const {
    if (port != TPortState::Open || lampReading.failed) return TLampState::Disconnected;
    if (lampReading.version == 0) return TLampState::Waiting;
    // a code is read with its fraction cut off
    if (std::trunc(lampReading.peso) == kPesoErroComunicacao) return TLampState::NoAnswer;
    return TLampState::Connected;
}

bool TScaleStatus::ReadingIsOld() const {
    return reading.version != 0 && reading.version < activationVersion && lampReading.version != reading.version;
}

}  // namespace qb::scale
