#include "scale/detection/scale_detector.h"

#include <algorithm>
#include <optional>

#include "base/clock.h"
#include "scale/balanca.h"
#include "scale/detection/reply_classifier.h"

namespace qb::scale::detection {
namespace {

using platform::TSerialParity;
using platform::TSerialStop;

// Marte's driver reads its weight through the generic window, which is empty
// in this program, so it reads every reply as 0: a Marte scale is named by its
// answer alone. Its request (ENQ, then "D05") starts with the ENQ of the other
// scales, so it counts only when ENQ alone got no answer and the same clean
// answer comes twice.
constexpr TBalancaModelo kNamedByAnswer = balMarte;

// The most kept of one reply or one listen.
constexpr std::size_t kReplyBytes = 4096;

// Bytes a working line never delivers: NUL is what the serial driver puts in
// place of a byte with a framing or parity error.
bool LineError(const std::string& reply) { return reply.find('\0') != std::string::npos; }

// A 7-bit line with parity read as 8 data bits without: the parity bit shows
// as the eighth bit, set on some bytes and always as even (or always as odd)
// parity of the other seven would have it. A reply like that was heard at the
// wrong setting, however a driver reads it; the setting with parity comes later.
bool ParityInEighthBit(const std::string& reply) {
    bool high = false, even = true, odd = true;
    for (unsigned char c : reply) {
        int ones = 0;
        for (int i = 0; i < 7; ++i) ones += (c >> i) & 1;
        const int bit = c >> 7;
        high = high || bit == 1;
        even = even && bit == (ones & 1);
        odd = odd && bit != (ones & 1);
    }
    return high && (even || odd);
}

bool Clean(const std::string& reply) {
    return std::none_of(reply.begin(), reply.end(),
                        [](char c) { return c == '\0' || static_cast<unsigned char>(c) >= 0x80; });
}

// The claims of the strongest kind: weights when any, else states.
std::vector<Claim> Strongest(std::vector<Claim> claims) {
    if (std::any_of(claims.begin(), claims.end(), [](const Claim& c) { return IsWeight(c.reading); }))
        claims.erase(std::remove_if(claims.begin(), claims.end(), [](const Claim& c) { return !IsWeight(c.reading); }),
                     claims.end());
    return claims;
}

struct Candidate {
    LineSetting line;
    std::string request;  // bytes sent; empty when listening
    bool listened = false;
    std::vector<Claim> claims;  // confirmed, in model order
    std::string reply;
    bool weight = false;
};

class Detector {
public:
    Detector(TBalanca& balanca, const std::string& porta, const DetectionOptions& options,
             const ProgressCallback& progress, const std::atomic<bool>* cancel)
        : scale_(balanca),
          port_(porta),
          options_(options),
          progress_(progress),
          cancel_(cancel),
          deadline_(balanca.Clock().SteadyNow() + options.totalTime) {}

    DetectionResult Run() {
        scale_.Desativar();
        scale_.SetModelo(balNenhum);
        scale_.SetPorta(port_);
        totalSteps_ = static_cast<int>(options_.lineSettings.size() * classifier_.Requests().size());
        const std::size_t settings = options_.lineSettings.size();
        tried_.assign(settings, std::string());
        enqReply_.assign(settings, std::string());
        refused_.assign(settings, std::string());
        for (std::size_t i = 0; i < settings; ++i) tried_[i] = options_.lineSettings[i].Text() + ":";
        std::optional<Candidate> stateOnly;
        try {
            // Request by request, each at every setting in turn: ENQ, which
            // most drivers send, is tried at every setting before the
            // requests of a single model. Listening comes first.
            for (const Request& request : classifier_.Requests()) {
                for (std::size_t i = 0; i < settings && !Stopped(); ++i) {
                    current_ = options_.lineSettings[i];
                    std::optional<Candidate> found = Probe(i, request);
                    if (!found) continue;
                    if (found->weight) {
                        if (Close(*found)) return Finish();
                    } else if (!stateOnly) {
                        stateOnly = found;
                    }
                }
            }
            if (stateOnly && !Stopped() && Close(*stateOnly)) return Finish();
            // a port that took no setting at all cannot be used
            if (!refused_.empty() &&
                std::none_of(refused_.begin(), refused_.end(), [](const std::string& r) { return r.empty(); }))
                result_.error = options_.lineSettings.front().Text() + ": " + refused_.front();
        } catch (const std::exception& e) {
            result_.error = current_.Text() + ": " + e.what();
        }
        scale_.Device().Desativar();
        scale_.Desativar();
        return Finish();
    }

private:
    DetectionResult Finish() {
        scale_.Device().Desativar();
        result_.tried.clear();
        for (const std::string& t : tried_)
            if (t.back() != ':') result_.tried.push_back(t);
        Report("Concluído", 1.0);
        return result_;
    }

    bool Stopped() {
        if (cancel_ != nullptr && cancel_->load()) result_.cancelled = true;
        if (scale_.Clock().SteadyNow() >= deadline_) result_.timedOut = true;
        return result_.cancelled || result_.timedOut;
    }

    void Report(const std::string& step, double fraction) {
        if (progress_) progress_({step, std::clamp(fraction, 0.0, 1.0)});
    }

    // Each setting on a freshly opened port: all of it applied in one go.
    void Apply(const LineSetting& line) {
        platform::TSerialDevice& dev = scale_.Device();
        dev.Desativar();
        dev.SetHandShake(platform::THandShake::hsNenhum);
        dev.SetBaud(line.baud);
        dev.SetData(line.data);
        dev.SetParity(line.parity);
        dev.SetStop(line.stop);
        dev.Ativar();
    }

    // Whatever comes within `firstMs`, then until the line has been quiet for
    // quietMs (at most replyCapMs in all, and at most kReplyBytes kept: a
    // device that pours bytes fills no memory).
    std::string Collect(int firstMs) {
        platform::TSerialDevice& dev = scale_.Device();
        std::string reply;
        try {
            reply = dev.LeString(firstMs);
        } catch (const std::exception&) {
            return reply;  // nothing came
        }
        const auto cap = scale_.Clock().SteadyNow() + std::chrono::milliseconds(options_.replyCapMs);
        while (reply.size() < kReplyBytes && scale_.Clock().SteadyNow() < cap) {
            try {
                reply += dev.LeString(options_.quietMs);
            } catch (const std::exception&) {
                break;
            }
        }
        if (reply.size() > kReplyBytes) reply.resize(kReplyBytes);
        return reply;
    }

    std::string Exchange(const std::string& request) {
        platform::TSerialDevice& dev = scale_.Device();
        dev.Limpar();
        if (request.empty()) return Collect(options_.listenMs);
        dev.EnviaString(request);
        return Collect(options_.replyMs);
    }

    std::vector<Claim> Classify(const Request& request, const std::string& reply) {
        if (reply.empty() || LineError(reply)) return {};
        if (scale_.Device().Data() == 8 && scale_.Device().Parity() == platform::TSerialParity::pNone &&
            ParityInEighthBit(reply))
            return {};
        if (!request.bytes.empty()) return Strongest(classifier_.Claims(request.models, reply));
        // bytes nobody asked for go to every driver: a scale that sends by
        // itself is also read by a driver that asks, since its frames keep
        // coming (a Digitron UL streams its frames, and a listening driver
        // that reads them another way must not win by listening first)
        std::vector<TBalancaModelo> all;
        for (int m = 0; m < kModelCount; ++m) all.push_back(static_cast<TBalancaModelo>(m));
        return Strongest(classifier_.Claims(all, reply));
    }

    // One request (or the listening) at one setting: a confirmed candidate,
    // or nothing.
    std::optional<Candidate> Probe(std::size_t setting, const Request& request) {
        const LineSetting& line = options_.lineSettings[setting];
        const bool marte =
            std::find(request.models.begin(), request.models.end(), kNamedByAnswer) != request.models.end();
        // nothing on the line at the first setting: nothing sends by itself
        // (a device sending at any other setting still delivers bytes,
        // framed wrongly), so later settings do not listen again
        if (request.bytes.empty() && setting > 0 && heardNothing_) return Skip();
        // Marte counts only where ENQ alone got no answer
        if (marte && !enqReply_[setting].empty()) return Skip();
        if (!refused_[setting].empty()) return Skip();
        try {
            Apply(line);
        } catch (const std::exception& e) {
            // a port that refuses one setting (7 data bits with parity, say)
            // may take the others: skip it and go on
            refused_[setting] = *e.what() != '\0' ? e.what() : "erro sem mensagem";
            tried_[setting] += " recusada pela porta (" + refused_[setting] + ")";
            Report(line.Text() + ": configuração recusada pela porta (" + refused_[setting] + ")",
                   static_cast<double>(step_) / totalSteps_);
            return Skip();
        }
        const std::string what = request.bytes.empty() ? "escuta" : "pergunta " + Printable(request.bytes);
        Report(line.Text() + ": " + what, static_cast<double>(step_++) / totalSteps_);
        const std::string reply = Exchange(request.bytes);
        tried_[setting] += " " + (request.bytes.empty() ? std::string("escuta") : Printable(request.bytes)) + " (" +
                           (reply.empty() ? std::string("nada") : std::to_string(reply.size()) + " bytes") + ")";
        if (request.bytes.empty() && setting == 0) heardNothing_ = reply.empty();
        if (request.bytes == std::string(1, '\x05')) enqReply_[setting] = reply;
        const std::vector<Claim> claims = Classify(request, reply);
        if (!claims.empty()) {
            // asked again, the same models must read the same from the answer
            const std::vector<Claim> again = Classify(request, Exchange(request.bytes));
            Candidate c{line, request.bytes, request.bytes.empty(), {}, reply, IsWeight(claims.front().reading)};
            for (const Claim& claim : claims)
                if (std::any_of(again.begin(), again.end(), [&](const Claim& a) {
                        return a.model == claim.model && SameReading(a.reading, claim.reading);
                    }))
                    c.claims.push_back(claim);
            if (!c.claims.empty()) return c;
        }
        if (marte && enqReply_[setting].empty() && !reply.empty() && Clean(reply) && !Stopped() &&
            Exchange(request.bytes) == reply)
            return Candidate{line, request.bytes, false, {{kNamedByAnswer, 0}}, reply, true};
        return std::nullopt;
    }

    std::optional<Candidate> Skip() {
        ++step_;
        return std::nullopt;
    }

    // The models that read the reply, most specific first (see Choice), then
    // the closing weighing through the component, each of the most specific
    // in turn until one reads. When they (or near rivals) read different
    // weights, the finding is ambiguous: the first is filled in and all of
    // them are reported with what each reads.
    bool Close(const Candidate& c) {
        scale_.Device().Desativar();
        Choice choice;
        if (c.claims.size() == 1 && c.claims.front().model == kNamedByAnswer) {
            choice.chosen = c.claims;
            choice.weights = {0.0};
        } else {
            Report(c.line.Text() + ": comparando as leituras", 0.98);
            choice = classifier_.Choose(c.claims, c.reply);
        }
        for (const Claim& claim : choice.chosen) {
            const TBalancaModelo m = claim.model;
            Report(c.line.Text() + ": leitura com " + std::string(kModelNames[m]), 0.99);
            scale_.Desativar();
            scale_.SetModelo(m);
            platform::TSerialDevice& dev = scale_.Device();
            dev.SetBaud(c.line.baud);
            dev.SetData(c.line.data);
            dev.SetParity(c.line.parity);
            dev.SetStop(c.line.stop);
            dev.SetHandShake(platform::THandShake::hsNenhum);
            scale_.SetPorta(port_);
            const double reading = scale_.LePeso(options_.weighingTimeoutMs);
            if (IsEvidence(reading) || m == kNamedByAnswer) {
                result_.found = true;
                result_.model = m;
                result_.line = c.line;
                result_.weight = reading;
                result_.reply = c.reply;
                result_.ambiguous = choice.Ambiguous();
                result_.readings = choice.chosen;
                if (result_.ambiguous)
                    result_.readings.insert(result_.readings.end(), choice.rivals.begin(), choice.rivals.end());
                result_.group.clear();
                for (const Claim& r : result_.readings) result_.group.push_back(r.model);
                result_.weights = choice.weights;
                for (const Claim& o : choice.others) result_.alsoRead.push_back(o.model);
                if (!result_.ambiguous) {
                    for (const Claim& r : choice.rivals) result_.alsoRead.push_back(r.model);
                }
                return true;
            }
        }
        scale_.Desativar();
        scale_.SetModelo(balNenhum);
        return false;
    }

    TBalanca& scale_;
    std::string port_;
    const DetectionOptions& options_;
    const ProgressCallback& progress_;
    const std::atomic<bool>* cancel_;
    std::chrono::steady_clock::time_point deadline_;
    ReplyClassifier classifier_;
    DetectionResult result_;
    LineSetting current_;
    int step_ = 0;
    bool heardNothing_ = false;
    std::vector<std::string> tried_;     // per setting: what was sent and what came
    std::vector<std::string> enqReply_;  // per setting: ENQ's answer
    std::vector<std::string> refused_;   // per setting: why the port refused it (empty: taken)
    int totalSteps_ = 1;
};

}  // namespace

std::string LineSetting::Text() const {
    static const char kParity[] = {'N', 'O', 'E', 'M', 'S'};
    const char* stopText = stop == TSerialStop::s1 ? "1" : stop == TSerialStop::s1eMeio ? "1,5" : "2";
    return std::to_string(baud) + "/" + std::to_string(data) + kParity[static_cast<int>(parity)] + stopText;
}

std::string ModelNamesText(const std::vector<TBalancaModelo>& models) {
    std::string text;
    for (TBalancaModelo m : models) text += (text.empty() ? "" : ", ") + std::string(kModelNames[m]);
    return text;
}

std::string ModelsReading(const DetectionResult& result, double weight) {
    std::vector<TBalancaModelo> models;
    for (const Claim& c : result.readings)
        if (SameReading(c.reading, weight)) models.push_back(c.model);
    return ModelNamesText(models);
}

const std::vector<LineSetting>& CommonLineSettings() {
    static const std::vector<LineSetting> kSettings = {
        {9600, 8, TSerialParity::pNone, TSerialStop::s1},  {4800, 8, TSerialParity::pNone, TSerialStop::s1},
        {2400, 8, TSerialParity::pNone, TSerialStop::s1},  {9600, 7, TSerialParity::pEven, TSerialStop::s1},
        {4800, 7, TSerialParity::pEven, TSerialStop::s1},  {2400, 7, TSerialParity::pEven, TSerialStop::s1},
        {19200, 8, TSerialParity::pNone, TSerialStop::s1},
    };
    return kSettings;
}

DetectionResult DetectarBalanca(TBalanca& balanca, const std::string& porta, const DetectionOptions& options,
                                const ProgressCallback& progress, const std::atomic<bool>* cancel) {
    return Detector(balanca, porta, options, progress, cancel).Run();
}

}  // namespace qb::scale::detection
