// The rules by which detection weighs the drivers' readings of one reply:
// no weight beyond any scale's, the Toledo family for the continuous frame's
// status words, and the readings of an ambiguous reply in order of
// plausibility.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "drivers/driver_test_support.h"
#include "scale/detection/reply_classifier.h"

namespace qb::scale::detection {
namespace {

std::vector<TBalancaModelo> AllModels() {
    std::vector<TBalancaModelo> all;
    for (int m = 0; m < kModelCount; ++m) all.push_back(static_cast<TBalancaModelo>(m));
    return all;
}

bool Has(const std::vector<double>& weights, double w) {
    return std::any_of(weights.begin(), weights.end(), [&](double x) { return SameReading(x, w); });
}

class DetectionRules : public test::DriverTest {
protected:
    ReplyClassifier classifier;
};

TEST_F(DetectionRules, AWeightBeyondAnyScalesIsNeverAClaim) {
    EXPECT_TRUE(IsEvidence(99999));
    EXPECT_FALSE(IsEvidence(100000));
    EXPECT_FALSE(IsEvidence(2345000000.0));
    // a Toledo 2090N frame with "0" in its status places: Capital ran weight
    // and tare together into 2345000000 kg
    const std::string frame =
        "\x02"
        "000"
        "002345"
        "000000"
        "\x03";
    EXPECT_GT(classifier.Reading(balCapital, frame), 99999);
    const auto claims = classifier.Claims(AllModels(), frame);
    for (const Claim& c : claims) EXPECT_LE(c.reading, 99999) << kModelNames[c.model];
    const Choice choice = classifier.Choose(claims, frame);
    EXPECT_TRUE(Has(choice.weights, 2.345));
}

TEST_F(DetectionRules, TheContinuousFramesStatusWordsNameTheToledoFamily) {
    for (const std::string& frame : {std::string("\x02\x2D\x20\x20"
                                                 "001500"
                                                 "000000"
                                                 "\r"),
                                     std::string("\x02\x3C\x20\x20"
                                                 "000150"
                                                 "000000"
                                                 "\r")}) {
        SCOPED_TRACE(::testing::PrintToString(frame));
        const auto claims = classifier.Claims(AllModels(), frame);
        const Choice choice = classifier.Choose(claims, frame);
        std::vector<TBalancaModelo> chosen;
        for (const Claim& c : choice.chosen) chosen.push_back(c.model);
        EXPECT_EQ(chosen, (std::vector<TBalancaModelo>{balToledo, balToledo9091_8530_8540}));
        EXPECT_FALSE(choice.Ambiguous());
        EXPECT_EQ(choice.weights, std::vector<double>{1.5});
    }
    // status word A 20 hex is no continuous frame: the family has no say
    const std::string other = std::string(
        "\x02\x20\x20\x20"
        "001500"
        "000000"
        "\r");
    const Choice choice = classifier.Choose(classifier.Claims(AllModels(), other), other);
    EXPECT_TRUE(std::any_of(choice.chosen.begin(), choice.chosen.end(),
                            [](const Claim& c) { return c.model != balToledo && c.model != balToledo9091_8530_8540; }));
}

TEST_F(DetectionRules, TheReadingsOfAnAmbiguousReplyComeMostPlausibleFirst) {
    EXPECT_LT(Plausibility(1.5), Plausibility(150));
    EXPECT_LT(Plausibility(150), Plausibility(1500));
    EXPECT_LT(Plausibility(1500), Plausibility(-1));
    // a Filizola frame: Filizola and Toledo 1.5, Digitron 15, Saturno and
    // Capital 1500, AFTS 510
    const std::string frame =
        "\x02"
        "01500"
        "\x03";
    const Choice choice = classifier.Choose(classifier.Claims(AllModels(), frame), frame);
    ASSERT_TRUE(choice.Ambiguous());
    EXPECT_TRUE(std::is_sorted(choice.weights.begin(), choice.weights.end(),
                               [](double a, double b) { return Plausibility(a) < Plausibility(b); }));
    EXPECT_DOUBLE_EQ(choice.weights.front(), 1.5);
    EXPECT_DOUBLE_EQ(choice.chosen.front().reading, 1.5);
    EXPECT_TRUE(Has(choice.weights, 1500));
}

}  // namespace
}  // namespace qb::scale::detection
