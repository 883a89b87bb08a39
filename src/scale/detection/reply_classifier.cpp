/*
 * Finds out which scale models could have sent a captured reply by letting the real drivers read
 * it. A bench holds a scale component whose serial port is a pair of strings in memory and whose
 * clock moves only when a driver pauses. Construction collects the request of each model; later,
 * Claims keeps the models whose reading counts as evidence, and Choose ranks them by how many
 * bytes of the reply their reading depends on. Measuring works by changing single bytes and
 * reading again, so one ranking runs a driver many times.
 */
#include "scale/detection/reply_classifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/clock.h"
#include "platform/serial_port.h"
#include "scale/balanca.h"
#include "scale/drivers/toledo_continuous_frame.h"

namespace qb::scale::detection {
namespace {

// The line of the bench: what waits to be read, what the driver wrote.
struct MemoryLine {
    std::string incoming;
    std::string written;
};

// The device gets the port object, while the bench keeps the strings through the shared pointer;
// that is how a reply gets in and a request gets out. Opening and closing leave the strings alone.
class MemoryPort final : public platform::ISerialPort {
public:
    explicit MemoryPort(std::shared_ptr<MemoryLine> line) : line_(std::move(line)) {}
    void Open(const platform::SerialLineSettings&) override {}
    void Configure(const platform::SerialLineSettings&) override {}
    void Close() noexcept override {}
    // Drops the waiting bytes, so a reply has to be placed after any purge the driver or device
    // makes while activating.
    void Purge() override { line_->incoming.clear(); }
    int Write(const char* data, int size, int) override {
        line_->written.append(data, static_cast<size_t>(size));
        return size;
    }
    int BytesWaiting() override { return static_cast<int>(line_->incoming.size()); }
    // Nothing more will come: a read that wants more fails at once.
    bool WaitForBytes(int) override { return !line_->incoming.empty(); }
    std::string Read(int maxBytes) override {
        // A negative maxBytes is raised to 0, since the cast to size_t would turn it into a huge
        // count and hand out everything.
        std::string out = line_->incoming.substr(0, static_cast<size_t>(std::max(maxBytes, 0)));
        line_->incoming.erase(0, out.size());
        return out;
    }

private:
    std::shared_ptr<MemoryLine> line_;
};

// Time stands still on the bench except for the drivers' own pauses, which
// pass at once.
class BenchClock final : public IClock {
public:
    DateTime Now() const override { return DateTime(Milliseconds(elapsed_)); }
    std::chrono::steady_clock::time_point SteadyNow() const override {
        return std::chrono::steady_clock::time_point(Milliseconds(elapsed_));
    }
    // A 200 ms pause adds 200 to the counter and returns at once. Negative pauses count as 0, so
    // the steady time cannot run backwards.
    void Sleep(Milliseconds d) override { elapsed_ += std::max<long long>(d.count(), 0); }

private:
    long long elapsed_ = 0;
};

// The read of a weighing gets this long; on the bench nothing waits for it.
constexpr int kBenchReadMs = 1000;

}  // namespace

// The Toledo status codes -11 and -12 are not counted as evidence either. The upper limit itself,
// 99999, still is.
bool IsEvidence(double reading) {
    return (reading > 0 && reading <= kHeaviestWeighingKg) || reading == kPesoInstavel || reading == kPesoNegativo ||
           reading == kPesoSobrecarga;
}

// The limits belong to the lower tier: 30 gives 0, 30.5 gives 1, 300 gives 1, 300.5 gives 2.
// Unstable, negative and overweight codes give 3.
int Plausibility(double reading) {
    if (reading <= 0) return 3;
    if (reading <= 30) return 0;
    if (reading <= 300) return 1;
    return 2;
}

// Allows for rounding when two drivers compute the same weight in different ways. The tolerance
// grows with the size of the readings but never goes below 1e-9: 1.500 and 1.501 differ, and so do
// the codes -1 and -2.
bool SameReading(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)}); }

// The clock and the line are declared before the owner so that they are destroyed after it: the
// owner keeps a plain pointer to the clock.
struct ReplyClassifier::Bench {
    BenchClock clock;
    std::shared_ptr<MemoryLine> line = std::make_shared<MemoryLine>();
    TBalanca owner{&clock};

    Bench() {
        owner.Device().SetPortFactory([l = line](const std::string&) { return std::make_unique<MemoryPort>(l); });
        // The name itself has no meaning here, but it must not be empty, because the base driver
        // skips the device when the port name is.
        owner.SetPorta("BANCADA");
    }

    // The model's driver as a fresh selection makes it, active on the bench.
    TBalancaClass& Fresh(TBalancaModelo model) {
        // SetModelo refuses to change the model of an active scale.
        owner.Desativar();
        // SetModelo keeps the old driver when the model is unchanged, so a second reading with the
        // same model first moves to another one. That is balNenhum, or balGenerica when balNenhum
        // itself is wanted. The returned reference is valid only until the next model change.
        if (owner.Modelo() == model) owner.SetModelo(model == balNenhum ? balGenerica : balNenhum);
        owner.SetModelo(model);
        owner.Ativar();
        return owner.BAL();
    }
};

ReplyClassifier::ReplyClassifier() : bench_(std::make_unique<Bench>()), requestOf_(kModelCount) {
    // The empty request gets the first place before any driver runs; a model that writes nothing
    // then matches this entry.
    requests_.push_back({std::string(), {}});
    for (int m = 0; m < kModelCount; ++m) {
        const auto model = static_cast<TBalancaModelo>(m);
        TBalancaClass& driver = bench_->Fresh(model);
        // Forgets what activation may have written, so only the bytes of the request are compared.
        bench_->line->written.clear();
        driver.SolicitarPeso();
        requestOf_[m] = bench_->line->written;
        auto same = std::find_if(requests_.begin(), requests_.end(),
                                 [&](const Request& r) { return r.bytes == requestOf_[m]; });
        // The iterator is taken from insert because growing the vector can invalidate the earlier
        // one.
        if (same == requests_.end()) same = requests_.insert(requests_.end(), Request{requestOf_[m], {}});
        same->models.push_back(model);
    }
    bench_->owner.Desativar();
}

ReplyClassifier::~ReplyClassifier() = default;

double ReplyClassifier::Reading(TBalancaModelo model, const std::string& reply) {
    TBalancaClass& driver = bench_->Fresh(model);
    // Placed after the activation, which could otherwise purge it or read it away.
    bench_->line->incoming = reply;
    driver.LeSerial(kBenchReadMs);
    const double reading = driver.UltimoPesoLido();
    bench_->owner.Desativar();
    // Bytes the driver left unread must not reach the next reading.
    bench_->line->incoming.clear();
    return reading;
}

// Keeps the order of the candidates, which Choose relies on for ties. An empty reply proves
// nothing and gives no claims.
std::vector<Claim> ReplyClassifier::Claims(const std::vector<TBalancaModelo>& candidates, const std::string& reply) {
    std::vector<Claim> claims;
    if (reply.empty()) return claims;
    for (TBalancaModelo m : candidates) {
        const double reading = Reading(m, reply);
        if (IsEvidence(reading)) claims.push_back({m, reading});
    }
    return claims;
}

// Changes one byte at a time and counts the positions where the reading moves. A '5' is tried as
// '4' and then as 'x', an STX as ETX and then as 'x'; the first change that matters counts the
// position once, as a digit or a mark by its original byte. At most 96 positions are tried, which
// is up to 192 driver runs.
Specificity ReplyClassifier::Measure(TBalancaModelo model, const std::string& reply, double reading) {
    const std::size_t n = std::min(reply.size(), kSpecificityBytes);
    std::string probe = reply;
    Specificity used;
    for (std::size_t i = 0; i < n; ++i) {
        const char original = probe[i];
        // a neighbour (a digit stays a digit, STX becomes ETX) and a letter no
        // frame has at that place
        const char others[] = {static_cast<char>(original ^ 0x01), original == 'x' ? 'y' : 'x'};
        for (char other : others) {
            probe[i] = other;
            const double r = Reading(model, probe);
            // Restored before the comparison, so each probe differs from the reply in one byte
            // only.
            probe[i] = original;
            if (!SameReading(r, reading)) {
                ++(original >= '0' && original <= '9' ? used.digits : used.marks);
                break;
            }
        }
    }
    return used;
}

Choice ReplyClassifier::Choose(const std::vector<Claim>& claims, const std::string& reply) {
    Choice choice;
    const auto addWeight = [&](double w) {
        if (std::none_of(choice.weights.begin(), choice.weights.end(), [&](double x) { return SameReading(x, w); }))
            choice.weights.push_back(w);
    };
    // The continuous frame's status words are the Toledo family's own: when
    // the reply holds a well-formed one, the drivers that read it as
    // documented (alike, through one reading of the frame) are the choice.
    const auto family = [](const Claim& c) { return c.model == balToledo || c.model == balToledo9091_8530_8540; };
    // This path measures nothing: the specificity stays at zero, and there are no rivals. Models
    // outside the family go to the others whatever they read.
    if (ReadContinuousFrame(reply) && std::any_of(claims.begin(), claims.end(), family)) {
        for (const Claim& c : claims) {
            if (family(c)) {
                choice.chosen.push_back(c);
                addWeight(c.reading);
            } else {
                choice.others.push_back(c);
            }
        }
        return choice;
    }
    std::vector<Specificity> measure;
    // measure[i] belongs to claims[i]; the loops below depend on the two lists staying in step.
    for (const Claim& c : claims) measure.push_back(Measure(c.model, reply, c.reading));
    if (!measure.empty()) choice.specificity = *std::max_element(measure.begin(), measure.end());
    for (std::size_t i = 0; i < claims.size(); ++i) {
        // Equality looks at whether a mark is used and at the total, so 2 marks with 5 digits ties
        // with 3 marks and 4 digits. A claim with 9 digits and no mark loses to one with 1 mark
        // and 2 digits.
        if (measure[i] == choice.specificity) {
            choice.chosen.push_back(claims[i]);
            addWeight(claims[i].reading);
        }
    }
    for (std::size_t i = 0; i < claims.size(); ++i) {
        if (measure[i] == choice.specificity) continue;
        // With a best total of 7, a claim that uses a mark is near at 5 but not at 4.
        const bool near =
            measure[i].marks > 0 && measure[i].Total() + Choice::kRivalMargin >= choice.specificity.Total();
        // A near claim with the same reading as a chosen one adds no doubt about the weight, so it
        // goes to the others.
        const bool differs = std::none_of(choice.chosen.begin(), choice.chosen.end(),
                                          [&](const Claim& c) { return SameReading(c.reading, claims[i].reading); });
        if (near && differs) {
            choice.rivals.push_back(claims[i]);
            addWeight(claims[i].reading);
        } else {
            choice.others.push_back(claims[i]);
        }
    }
    // the most plausible readings first (stable: model order within a tier)
    const auto byPlausibility = [](double a, double b) { return Plausibility(a) < Plausibility(b); };
    // Weights of 45 and 1.5 are in tiers 1 and 0 and come out as 1.5, 45; a code such as -1 goes
    // last.
    std::stable_sort(choice.weights.begin(), choice.weights.end(), byPlausibility);
    std::stable_sort(choice.chosen.begin(), choice.chosen.end(),
                     [&](const Claim& a, const Claim& b) { return byPlausibility(a.reading, b.reading); });
    return choice;
}

// Bytes from 127 up are written in hex, so 0xE9 becomes "[E9]" and the text stays plain ASCII. The
// loop variable is unsigned, which keeps such bytes away from the name table.
std::string Printable(const std::string& bytes) {
    static const char* const kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                                           "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                           "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 32) {
            out += '[';
            out += kNames[c];
            out += ']';
        } else if (c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "[%02X]", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace qb::scale::detection
