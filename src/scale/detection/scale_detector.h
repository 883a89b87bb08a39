#pragma once
// Finds the model and the line settings of the scale on one serial port.
//
// Works on the one port it is given and sends nothing anywhere else. It first
// listens (scales that send by themselves), then sends each distinct request
// of the drivers once per line setting, request by request (ENQ, which most
// drivers send, at every setting before the requests of a single model), and
// hands the reply to every driver that sends that request; a reply that a driver reads as a weight or
// as unstable, negative or overweight names that driver. A finding is asked
// (or listened for) a second time and must be read alike, and then read once
// more through the scale component with the driver found. Weights win over
// states: a reply read only as a state is kept aside until every line setting
// has been tried without a weight. At the first setting the listening lasts
// listenMs; when nothing at all came, nothing on the line sends by itself (a
// device sending at another setting still delivers bytes, framed wrongly)
// and later settings do not listen.
//
// Several drivers often read one reply. They are ranked by how much of the
// reply their reading uses (ReplyClassifier::Measure: a driver checking the
// frame's marks ranks above one that keeps whatever digits it finds). The
// most specific that read the same weight cannot be told apart: they are
// reported together (`group`, in model order) and the first that reads
// through the component is chosen. When the most specific (or near rivals)
// read different weights from the same reply, the finding is `ambiguous`:
// the group and each member's reading are reported so the technician picks
// the one that reads like the display; no weight is chosen silently.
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
#include "scale/detection/reply_classifier.h"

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
    std::string step;  // Portuguese, e.g. "9600/8N1: pergunta [ENQ]"
    double fraction;   // 0 to 1
};

struct DetectionOptions {
    std::vector<LineSetting> lineSettings = CommonLineSettings();
    // Bound of the whole detection, the closing weighing included.
    std::chrono::milliseconds totalTime{45000};
    int listenMs = 500;            // listening at each setting
    int replyMs = 400;             // wait for the first byte of a reply
    int quietMs = 60;              // a reply ends after this long without bytes
    int replyCapMs = 1500;         // and at the latest after this long
    int weighingTimeoutMs = 2000;  // the closing weighing through the component
};

struct DetectionResult {
    bool found = false;
    TBalancaModelo model = balNenhum;
    // The models that read the reply and use the most of it (see Choice in
    // reply_classifier.h), model first; when ambiguous, also the near rivals
    // that read another weight.
    std::vector<TBalancaModelo> group;
    std::vector<Claim> readings;  // each model of the group and what it reads from the reply
    // The group reads different weights from the same reply: the model
    // filled in is only the first; the technician compares `weights` with
    // the scale's display and picks the model that reads like it.
    bool ambiguous = false;
    std::vector<double> weights;           // the distinct readings of the group
    std::vector<TBalancaModelo> alsoRead;  // claimants that use less of the reply (Muller, say)
    LineSetting line;
    double weight = 0;               // the closing weighing's reading (a weight or a state code)
    std::string reply;               // the reply that named the model
    std::vector<std::string> tried;  // one Portuguese line per setting: what was sent and what came
    bool cancelled = false;
    bool timedOut = false;
    std::string error;  // the port could not be opened (the device layer's message)
};

// Model names joined by ", ": "Toledo, Filizola".
std::string ModelNamesText(const std::vector<TBalancaModelo>& models);
// The models whose reading of the reply is `weight`, joined by ", ".
std::string ModelsReading(const DetectionResult& result, double weight);

using ProgressCallback = std::function<void(const DetectionProgress&)>;

DetectionResult DetectarBalanca(TBalanca& balanca, const std::string& porta, const DetectionOptions& options = {},
                                const ProgressCallback& progress = {}, const std::atomic<bool>* cancel = nullptr);

}  // namespace qb::scale::detection
