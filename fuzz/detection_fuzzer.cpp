// Feeds arbitrary bytes to the detection's reply classification: every
// model's driver reads them as the reply to its own request. Nothing may
// crash, and bytes without a single digit (neither "0"-"9" nor Saturno's
// B0-B9) must never read as a weight: a driver that finds a weight there
// invents it, and detection would name a scale from noise.
//
// At exit it prints how many inputs some driver read as a weight or a state,
// the raw rate of a first claim before the detector's second ask.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scale/detection/reply_classifier.h"

namespace {

using namespace qb::scale;
using namespace qb::scale::detection;

struct Counts {
    unsigned long long inputs = 0, claimed = 0, weighed = 0;
    ~Counts() {
        std::fprintf(stderr, "detection_fuzzer: %llu inputs, %llu read as a weight or state, %llu as a weight\n",
                     inputs, claimed, weighed);
    }
};

bool HasDigit(const std::string& s) {
    for (unsigned char c : s)
        if ((c >= '0' && c <= '9') || (c >= 0xB0 && c <= 0xB9)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ReplyClassifier classifier;
    static Counts counts;
    static const std::vector<TBalancaModelo> all = [] {
        std::vector<TBalancaModelo> v;
        for (int m = 0; m < kModelCount; ++m) v.push_back(static_cast<TBalancaModelo>(m));
        return v;
    }();
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::vector<Claim> claims = classifier.Claims(all, reply);
    ++counts.inputs;
    bool weight = false;
    for (const Claim& c : claims) weight = weight || IsWeight(c.reading);
    counts.claimed += claims.empty() ? 0 : 1;
    counts.weighed += weight ? 1 : 0;
    if (weight && !HasDigit(reply)) {
        for (const Claim& c : claims)
            std::fprintf(stderr, "model %d read %g from bytes without a digit\n", static_cast<int>(c.model), c.reading);
        std::abort();
    }
    return 0;
}
