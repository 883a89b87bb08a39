#pragma once
// Reads captured bytes through the scale drivers themselves, without a port.
//
// Each model's driver runs its own request and its own read (the read of a
// weighing: one LeSerial, with its line reads and frame checks) against a line
// held in memory, so detection knows exactly what a weighing knows and no
// protocol is written twice. Every reading uses a freshly selected driver, as
// the scale component makes it (PosIni and PosFim 0), so no state of one
// reply (Toledo's two decimal places, say) leaks into the next.
//
// Not thread-safe: one classifier per thread.
#include <cstddef>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "scale/balanca_modelo.h"

namespace qb::scale::detection {

// One distinct request and the models whose drivers send it (in model order).
// The empty request is the one of the scales that send by themselves.
struct Request {
    std::string bytes;
    std::vector<TBalancaModelo> models;
};

// A model that reads a reply as a weight or a status code, and its reading.
struct Claim {
    TBalancaModelo model;
    double reading;
};

// A reading that says a scale of the model is there: a weight (above 0, up to
// kHeaviestWeighingKg) or one of the states every driver shares (unstable -1,
// negative -2, overweight -10). 0 (no weight, and every unreadable reply of
// many drivers), -9 and a weight no scale on a counter or a floor weighs (a
// driver reading the wrong frame: digits of weight and tare run together) say
// nothing.
inline constexpr double kHeaviestWeighingKg = 99999;
bool IsEvidence(double reading);
// How plausible a reading is for a retail scale, 0 the most: up to 30 kg (the
// counter scales), up to 300 kg (platform scales), heavier, then no weight.
int Plausibility(double reading);
// A weight, the strongest evidence.
inline bool IsWeight(double reading) { return reading > 0; }
// Two readings of one reply that show the same on the display.
bool SameReading(double a, double b);

// How much of a reply a driver's reading rests on, in byte positions where
// another byte changes the reading: the frame's marks (start and end bytes,
// separators, letters, blanks) and its digits. A driver that checks no mark at
// all keeps whatever digits it finds (Muller with a reply without ETX) and
// ranks below every driver that checks one; among those, more positions used
// is more specific.
struct Specificity {
    int marks = 0;
    int digits = 0;
    int Total() const { return marks + digits; }
    bool operator<(const Specificity& o) const {
        return std::pair(marks > 0, Total()) < std::pair(o.marks > 0, o.Total());
    }
    bool operator==(const Specificity& o) const { return !(*this < o) && !(o < *this); }
};

// The claimants of a reply ranked by how much of it their reading uses.
struct Choice {
    // The most specific claimants, in model order within each plausibility
    // tier, the most plausible readings first. When the reply holds a
    // well-formed Toledo continuous frame and a driver of that family (Toledo,
    // Toledo9091_8530_8540) claims it, only that family is chosen from.
    std::vector<Claim> chosen;
    // Claimants that check a mark and use nearly as much of the reply
    // (kRivalMargin positions fewer at most) but read another weight: a
    // frame's layout alone cannot rule them out (AFTS sends its digits
    // reversed inside Filizola's STX...ETX).
    std::vector<Claim> rivals;
    std::vector<Claim> others;    // the remaining claimants, using less of the reply
    std::vector<double> weights;  // the distinct readings of chosen and rivals, the most plausible first
    Specificity specificity;      // of `chosen`
    static constexpr int kRivalMargin = 2;
    // The reply reads as different weights: which model the scale is only
    // its display can tell.
    bool Ambiguous() const { return weights.size() > 1; }
};

class ReplyClassifier {
public:
    ReplyClassifier();
    ~ReplyClassifier();
    ReplyClassifier(const ReplyClassifier&) = delete;
    ReplyClassifier& operator=(const ReplyClassifier&) = delete;

    // The distinct requests of the 36 models: the empty one first, then in the
    // order of the first model that sends each.
    const std::vector<Request>& Requests() const { return requests_; }
    // The bytes a model's driver writes to ask for a weight (empty: it listens).
    const std::string& RequestOf(TBalancaModelo model) const { return requestOf_[model]; }

    // The reading a model's driver makes of the bytes waiting on its line.
    double Reading(TBalancaModelo model, const std::string& reply);
    // The models among candidates whose reading of the reply is evidence.
    std::vector<Claim> Claims(const std::vector<TBalancaModelo>& candidates, const std::string& reply);

    // How much of the reply a model's reading rests on: the byte positions
    // (of the first kSpecificityBytes) where another byte changes the model's
    // reading.
    Specificity Measure(TBalancaModelo model, const std::string& reply, double reading);
    // The claimants of one reply split by how much of it they use: the most
    // specific ones (equal measure, in model order) and the rest.
    Choice Choose(const std::vector<Claim>& claims, const std::string& reply);

    static constexpr std::size_t kSpecificityBytes = 96;

private:
    struct Bench;
    std::unique_ptr<Bench> bench_;
    std::vector<Request> requests_;
    std::vector<std::string> requestOf_;
};

// The bytes with control characters as [ENQ]-style names, for progress and logs.
std::string Printable(const std::string& bytes);

}  // namespace qb::scale::detection
