// The choice among models that read one reply: for the simulator's frame of
// each model (1.5 kg), the drivers that send the model's request and claim
// the frame are ranked by how much of it they use. The most specific ones
// must include the model and read 1.5 kg, or differ in what they read (the
// technician then chooses): never one wrong weight alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "model_frames.h"
#include "scale/balanca.h"
#include "scale/detection/reply_classifier.h"

namespace qb::scale::detection {
namespace {

std::string Names(const std::vector<Claim>& claims, ReplyClassifier& c, const std::string& reply) {
    std::string out;
    for (const Claim& claim : claims) {
        char buf[96];
        const Specificity s = c.Measure(claim.model, reply, claim.reading);
        std::snprintf(buf, sizeof buf, "%s%s %g (%d+%d)", out.empty() ? "" : ", ",
                      std::string(kModelNames[claim.model]).c_str(), claim.reading, s.marks, s.digits);
        out += buf;
    }
    return out;
}

std::vector<Claim> ClaimsOfFrame(ReplyClassifier& c, TBalancaModelo model, const std::string& frame) {
    const std::string& request = c.RequestOf(model);
    for (const Request& r : c.Requests()) {
        if (r.bytes != request) continue;
        std::vector<Claim> claims = c.Claims(r.models, frame);
        if (claims.empty() && request.empty()) {
            std::vector<TBalancaModelo> all;
            for (int m = 0; m < kModelCount; ++m) all.push_back(static_cast<TBalancaModelo>(m));
            claims = c.Claims(all, frame);
        }
        if (std::any_of(claims.begin(), claims.end(), [](const Claim& x) { return IsWeight(x.reading); }))
            std::erase_if(claims, [](const Claim& x) { return !IsWeight(x.reading); });
        return claims;
    }
    return {};
}

TEST(DetectionChoice, TheMostSpecificClaimantsReadTheRightWeightOrAreReportedAsAmbiguous) {
    ReplyClassifier c;
    for (double kg : {1.5, 12.34})
        for (int m = 1; m < kModelCount; ++m) {
            const auto model = static_cast<TBalancaModelo>(m);
            const auto* frames = sim::FindModelFrames(kModelNames[m]);
            ASSERT_NE(frames, nullptr) << kModelNames[m];
            sim::Reading reading;
            reading.kg = kg;
            const std::string frame = frames->frame(reading);
            const std::vector<Claim> claims = ClaimsOfFrame(c, model, frame);
            const Choice choice = c.Choose(claims, frame);
            std::printf("| %s | %s | %s | %s | %s |\n", std::string(kModelNames[m]).c_str(),
                        Names(choice.chosen, c, frame).c_str(), Names(choice.rivals, c, frame).c_str(),
                        choice.Ambiguous() ? "ambiguous" : "", Names(choice.others, c, frame).c_str());
            if (model == balMarte) {
                EXPECT_TRUE(claims.empty());  // named by its answer alone
                continue;
            }
            ASSERT_FALSE(choice.chosen.empty()) << kModelNames[m];
            // the weight on the pan is among what is reported: alone when the
            // choice is not ambiguous
            const bool reported =
                std::any_of(choice.weights.begin(), choice.weights.end(), [&](double w) { return SameReading(w, kg); });
            EXPECT_TRUE(reported) << kModelNames[m] << " at " << kg;
            if (!choice.Ambiguous()) EXPECT_DOUBLE_EQ(choice.chosen.front().reading, kg) << kModelNames[m];
            for (const Claim& chosen : choice.chosen)
                EXPECT_EQ(c.Measure(chosen.model, frame, chosen.reading), choice.specificity);
            for (const Claim& other : choice.others)
                EXPECT_LT(c.Measure(other.model, frame, other.reading), choice.specificity);
        }
}

TEST(DetectionChoice, TheMeasureCountsTheMarksADriverChecks) {
    ReplyClassifier c;
    const std::string filizola =
        "\x02"
        "01500\x03";
    // Filizola checks STX and ETX and every digit
    const Specificity f = c.Measure(balFilizola, filizola, 1.5);
    EXPECT_EQ(f.marks, 2);
    EXPECT_EQ(f.digits, 5);
    // a Toledo 2090 frame read by Muller (every digit, no mark) ranks below
    // the Toledo drivers that check its layout, whatever it reads
    const std::string t2090 =
        "P\r\n\x02"
        "0x00001500"
        "00000\r\n";
    const Specificity muller = c.Measure(balMuller, t2090, c.Reading(balMuller, t2090));
    EXPECT_EQ(muller.marks, 0);
    EXPECT_LT(muller, c.Measure(balToledo2090, t2090, 1.5));
    // claims that read two weights from the same frame: ambiguous, both listed
    const Choice choice = c.Choose(
        {{balToledo, c.Reading(balToledo, t2090)}, {balToledo2090, 1.5}, {balMuller, c.Reading(balMuller, t2090)}},
        t2090);
    EXPECT_TRUE(choice.Ambiguous());
    EXPECT_EQ(choice.weights, (std::vector<double>{0.15, 1.5}));
    ASSERT_EQ(choice.others.size(), 1u);
    EXPECT_EQ(choice.others.front().model, balMuller);
}

}  // namespace
}  // namespace qb::scale::detection
