#pragma once
// Finds the model and the line settings of the scale on one serial port.
//
// Works on the one port it is given and sends nothing anywhere else. It first
// listens at each line setting (scales that send by themselves), then sends
// each distinct request of the drivers once and hands the reply to every
// driver that sends that request; a reply that a driver reads as a weight or
// as unstable, negative or overweight names that driver. A finding is asked
// (or listened for) a second time and must be read alike, and then read once
// more through the scale component with the driver found. Weights win over
// states: a reply read only as a state is kept aside until every line setting
// has been tried without a weight.
//
// Models that read the same reply to the same request cannot be told apart:
// they are reported together (`group`, in model order) and the first that
// reads through the component is chosen.
//
// Qt-free and blocking: call it on a worker thread that holds the scale (the
// component must not be used by anyone else meanwhile). On return the
// component is inactive; after a finding its model, line settings and port are
// those found, otherwise it is left with the model "Nenhum" and the port given.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial_device.h"
#include "scale/balanca_modelo.h"

namespace qb::scale {
class TBalanca;
}

namespace qb::scale::detection {

// One line setting to try. Handshake is always "Nenhum".
struct LineSetting {
    int baud = 9600;
    int data = 8;
    platform::TSerialParity parity = platform::TSerialParity::pNone;
    platform::TSerialStop stop = platform::TSerialStop::s1;

    std::string Text() const;  // "9600/8N1"
    bool operator==(const LineSetting&) const = default;
};

// The settings of the scale families the drivers serve, most common first:
// Toledo, Filizola, Urano and most ENQ scales ship at 9600 or 4800 with 8N1 or
// 7E1, older indicators at 2400; Weightech, Lider and Libratek indicators
// often run at 19200.
const std::vector<LineSetting>& CommonLineSettings();

// What the detector is doing, for a progress bar.
struct DetectionProgress {
    std::string step;   // Portuguese, e.g. "9600/8N1: pergunta [ENQ]"
    double fraction;    // 0 to 1
};

struct DetectionOptions {
    std::vector<LineSetting> lineSettings = CommonLineSettings();
    // Bound of the whole detection, the closing weighing included.
    std::chrono::milliseconds totalTime{45000};
    int listenMs = 500;         // listening at each setting
    int replyMs = 400;          // wait for the first byte of a reply
    int quietMs = 60;           // a reply ends after this long without bytes
    int replyCapMs = 1500;      // and at the latest after this long
    int weighingTimeoutMs = 2000;  // the closing weighing through the component
};

struct DetectionResult {
    bool found = false;
    TBalancaModelo model = balNenhum;
    std::vector<TBalancaModelo> group;  // the models that read the reply alike, model first
    LineSetting line;
    double weight = 0;       // the closing weighing's reading (a weight or a state code)
    std::string reply;       // the reply that named the model
    std::vector<std::string> tried;  // one Portuguese line per setting: what was sent and what came
    bool cancelled = false;
    bool timedOut = false;
    std::string error;       // the port could not be opened (the device layer's message)
};

using ProgressCallback = std::function<void(const DetectionProgress&)>;

DetectionResult DetectarBalanca(TBalanca& balanca, const std::string& porta, const DetectionOptions& options = {},
                                const ProgressCallback& progress = {}, const std::atomic<bool>* cancel = nullptr);

}  // namespace qb::scale::detection
