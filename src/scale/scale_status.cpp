/*
 * Keeps what the scale's last activation and last reading left behind, and derives the lamp from
 * it. Both Record methods raise version and store the new number with what they record, so later
 * checks compare versions, not times. Every reading goes into reading; lampReading takes only
 * those made while the port is open, and an activation that does not reopen the same port empties
 * it.
 */
#include "scale/scale_status.h"

#include <cmath>

#include "scale/balanca_class.h"
#include "scale/weighing_service.h"

namespace qb::scale {

namespace {

PortState PortStateOf(ActivationOutcome outcome) {
    switch (outcome) {
        case ActivationOutcome::Activated:
            return PortState::Open;
        case ActivationOutcome::Deactivated:
            return PortState::Closed;
        case ActivationOutcome::ActivateFailed:
            return PortState::OpenFailed;
        case ActivationOutcome::DeactivateFailed:
            return PortState::CloseFailed;
        case ActivationOutcome::NoModel:
        case ActivationOutcome::NoPort:
            break;
    }
    return PortState::NotActivated;
}

}  // namespace

void ScaleStatus::RecordActivation(const ActivationResult& result) {
    // The old state and name are copied before they are overwritten, because the reopened test
    // below needs both.
    const PortState before = port;
    const std::string portBefore = portName;
    ++version;
    activationVersion = version;
    port = PortStateOf(result.outcome);
    portName = result.porta;
    error = result.erro;
    // the same port opened again: the scale behind it is the one last read
    const bool reopened = port == PortState::Open && before == PortState::Open && portName == portBefore;
    if (!reopened) lampReading = ScaleReading{};
}

void ScaleStatus::RecordReading(double peso, bool failed, DateTime when) {
    ++version;
    reading = ScaleReading{version, peso, failed, port == PortState::Open, when};
    if (reading.byActiveScale) lampReading = reading;
}

LampState ScaleStatus::Lamp() const {
    // An emptied lampReading has failed false, so a port just opened gets past this test and gives
    // Waiting.
    if (port != PortState::Open || lampReading.failed) return LampState::Disconnected;
    if (lampReading.version == 0) return LampState::Waiting;
    // a code is read with its fraction cut off
    if (std::trunc(lampReading.peso) == kPesoErroComunicacao) return LampState::NoAnswer;
    // Other result codes, such as kPesoInstavel, still count as an answer.
    return LampState::Connected;
}

bool ScaleStatus::ReadingIsOld() const {
    // With a reading at version 2 and the same port reopened at 3, lampReading still holds version
    // 2 and the reading is not old. Had another port been opened, lampReading would be back at 0
    // and the reading old.
    return reading.version != 0 && reading.version < activationVersion && lampReading.version != reading.version;
}

}  // namespace qb::scale
