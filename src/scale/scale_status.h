#pragma once
// ScaleStatus: what the scale last did, as the weighing service publishes it
// for whoever shows it. The service changes it under its own lock after every
// activation and every reading and hands out copies; each change raises the
// version. Qt-free.
#include <cstdint>
#include <string>

#include "base/datetime.h"

namespace qb::scale {

struct ActivationResult;

// The port as the last activation or deactivation left it.
enum class PortState {
    NotActivated,  // no activation yet, or no model or port to open
    Open,          // activated
    Closed,        // deactivated
    OpenFailed,    // the port would not open
    CloseFailed,   // closing raised: the port may still be open
};

// What the connection lamp says.
enum class LampState {
    Disconnected,  // the port is not open
    Waiting,       // the port is open; no reading since it was opened
    Connected,     // the last reading through the open port got an answer
    NoAnswer,      // the last reading through the open port got nothing (-9)
};

struct ScaleReading {
    std::uint64_t version = 0;   // the status version that brought it; 0: none yet
    double peso = 0;             // a weight or a result code
    bool failed = false;         // the port could not be opened for it
    bool byActiveScale = false;  // read through the activated port (not a detection's probe)
    DateTime when{};
};

struct ScaleStatus {
    std::uint64_t version = 0;  // 0: nothing has happened yet
    // the last activation or deactivation
    std::uint64_t activationVersion = 0;
    PortState port = PortState::NotActivated;
    std::string portName;  // the port it was asked to open
    std::string error;     // why it failed (OpenFailed, CloseFailed)
    // the last reading of any kind
    ScaleReading reading;
    // the last reading through the open port; kept while the same port is
    // opened again (every weighing activates first), cleared otherwise
    ScaleReading lampReading;

    void RecordActivation(const ActivationResult& result);
    void RecordReading(double peso, bool failed, DateTime when);

    LampState Lamp() const;
    // The last reading came before the last activation or deactivation and
    // no longer stands for the scale behind the port (the same port opened
    // again keeps it).
    bool ReadingIsOld() const;
};

}  // namespace qb::scale
