// Scale detection end to end: each model simulated on a pseudo-terminal at a
// line setting of its own, found by the detector and read with what it found.
// Prints the table of model, line setting, finding and seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "line_format.h"
#include "scale/balanca.h"
#include "scale/detection/reply_classifier.h"
#include "scale/detection/scale_detector.h"
#include "sim_client.h"

namespace qb::scale::detection {
namespace {

using qb::test::ScaleSimulator;

std::string SimLine(const LineSetting& l) {
    const char parity = l.parity == platform::TSerialParity::pEven ? 'E' : 'N';
    return std::to_string(l.baud) + "," + std::to_string(l.data) + "," + parity + ",1";
}

bool InGroup(const DetectionResult& r, TBalancaModelo m) {
    return std::find(r.group.begin(), r.group.end(), m) != r.group.end();
}
bool Claimed(const DetectionResult& r, TBalancaModelo m) {
    return InGroup(r, m) || std::find(r.alsoRead.begin(), r.alsoRead.end(), m) != r.alsoRead.end();
}
bool Reported(const DetectionResult& r, double kg) {
    return std::any_of(r.weights.begin(), r.weights.end(), [&](double w) { return SameReading(w, kg); });
}

class DetectEveryModel : public ::testing::TestWithParam<int> {};

TEST_P(DetectEveryModel, FoundAsItselfOrItsGroupAndWeighed) {
    const auto model = static_cast<TBalancaModelo>(GetParam());
    const LineSetting line = CommonLineSettings()[GetParam() % CommonLineSettings().size()];
    const std::string name(kModelNames[model]);
    ScaleSimulator sim(name, {"--weight", "1.5", "--line", SimLine(line), "--interval", "100"});
    TBalanca balanca;
    const auto start = std::chrono::steady_clock::now();
    const DetectionResult r = DetectarBalanca(balanca, sim.Path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string group;
    for (const Claim& c : r.readings) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%s %g", group.empty() ? "" : ", ", std::string(kModelNames[c.model]).c_str(),
                      c.reading);
        group += buf;
    }
    std::printf("| %s | %s | %s%s at %s (%s), read %.3f | %.1f |\n", name.c_str(), line.Text().c_str(),
                r.found ? std::string(kModelNames[r.model]).c_str() : "nothing", r.ambiguous ? " AMBIGUOUS" : "",
                r.line.Text().c_str(), group.c_str(), r.weight, seconds);

    ASSERT_TRUE(r.found) << r.error;
    EXPECT_EQ(r.line, line);
    EXPECT_EQ(r.model, r.group.front());
    if (model == balMarte) {
        EXPECT_EQ(r.model, balMarte);
        EXPECT_EQ(r.weight, 0);  // its driver reads every reply as 0 here
    } else {
        // never one wrong weight: the weight on the pan is the reading, or
        // among the readings of an ambiguous finding
        if (r.ambiguous) {
            EXPECT_TRUE(Reported(r, 1.5)) << name;
            EXPECT_GT(r.weights.size(), 1u);
        } else {
            EXPECT_DOUBLE_EQ(r.weight, 1.5) << name;
        }
        // the generic driver reads every reply as 0 here: its frame is named
        // by drivers that read it
        if (model != balGenerica) {
            EXPECT_TRUE(Claimed(r, model)) << name;
        }
    }
    // what the detector leaves in the component weighs again
    EXPECT_EQ(balanca.Modelo(), r.model);
    EXPECT_FALSE(balanca.Ativo());
}

// Every model but "Nenhum" (no scale: the silent port below is its case).
INSTANTIATE_TEST_SUITE_P(Models, DetectEveryModel, ::testing::Range(1, kModelCount),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kModelNames[i.param]); });

// The frames as the makers' manuals document them: a finding that is not
// ambiguous reads the weight on the pan; an ambiguous one lists it.
constexpr const char* kDocumentedFrames[] = {"ToledoContinuous", "Toledo9091Continuous",   "ToledoPrix",
                                             "LibratekSigned",   "LibratekWT3000IRSigned", "Digitron_ULStream",
                                             "MagellanStatus"};

class DetectDocumentedFrame : public ::testing::TestWithParam<int> {};

TEST_P(DetectDocumentedFrame, FoundWithTheTrueWeightOrListedForTheTechnician) {
    const std::string name = kDocumentedFrames[GetParam()];
    const LineSetting line = CommonLineSettings()[GetParam() % CommonLineSettings().size()];
    ScaleSimulator sim(name, {"--weight", "1.5", "--line", SimLine(line), "--interval", "100"});
    TBalanca balanca;
    const DetectionResult r = DetectarBalanca(balanca, sim.Path());
    ASSERT_TRUE(r.found) << name;
    EXPECT_EQ(r.line, line) << name;
    if (r.ambiguous) {
        EXPECT_TRUE(Reported(r, 1.5)) << name;
    } else {
        EXPECT_DOUBLE_EQ(r.weight, 1.5) << name << " found as " << kModelNames[r.model];
    }
}

INSTANTIATE_TEST_SUITE_P(Manuals, DetectDocumentedFrame,
                         ::testing::Range(0, static_cast<int>(std::size(kDocumentedFrames))),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(kDocumentedFrames[i.param]);
                         });

// The continuous frame's status words name the Toledo family, never a
// driver that reads its digits another way.
TEST(Detection, TheContinuousFrameIsFoundAsToledo) {
    ScaleSimulator sim("ToledoContinuous", {"--weight", "1.5"});
    sim.Set("decimals 2");
    TBalanca balanca;
    const DetectionResult r = DetectarBalanca(balanca, sim.Path());
    ASSERT_TRUE(r.found);
    EXPECT_FALSE(r.ambiguous);
    EXPECT_EQ(r.model, balToledo);
    EXPECT_DOUBLE_EQ(r.weight, 1.5);
}

TEST(Detection, ASilentPortAndAPortOfGarbageFindNothingInBoundedTime) {
    for (const char* mode : {"silent", "garbage"}) {
        ScaleSimulator sim("Filizola");
        sim.Set(mode);
        TBalanca balanca;
        DetectionOptions options;
        options.totalTime = std::chrono::seconds(40);
        const auto start = std::chrono::steady_clock::now();
        const DetectionResult r = DetectarBalanca(balanca, sim.Path(), options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("| %s port | - | nothing | %.1f |\n", mode, seconds);
        EXPECT_FALSE(r.found) << mode << ": " << kModelNames[r.model];
        EXPECT_EQ(r.tried.size(), CommonLineSettings().size()) << mode;
        EXPECT_LT(seconds, 45) << mode;
        EXPECT_EQ(balanca.Modelo(), balNenhum);
    }
}

TEST(Detection, CancelAndTheTimeBoundStopAtOnce) {
    ScaleSimulator sim("Filizola");
    sim.Set("silent");
    TBalanca balanca;
    std::atomic<bool> cancel{false};
    std::vector<DetectionProgress> steps;
    const DetectionResult r = DetectarBalanca(
        balanca, sim.Path(), {},
        [&](const DetectionProgress& p) {
            steps.push_back(p);
            if (steps.size() == 3) cancel = true;
        },
        &cancel);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.cancelled);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_LT(steps[3 - 1].fraction, 0.2);
    EXPECT_EQ(steps.back().fraction, 1.0);

    DetectionOptions shortly;
    shortly.totalTime = std::chrono::milliseconds(1500);
    const auto start = std::chrono::steady_clock::now();
    const DetectionResult timed = DetectarBalanca(balanca, sim.Path(), shortly);
    EXPECT_TRUE(timed.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(Detection, AMissingPortIsAnErrorNotAFinding) {
    TBalanca balanca;
    const DetectionResult r = DetectarBalanca(balanca, "/dev/pts/999999");
    EXPECT_FALSE(r.found);
    EXPECT_NE(r.error.find("não encontrada"), std::string::npos) << r.error;
}

TEST(ReplyClassifierTest, TheDriversSendSixDistinctRequestsBesidesListening) {
    ReplyClassifier c;
    std::vector<std::string> bytes;
    for (const auto& r : c.Requests()) bytes.push_back(r.bytes);
    EXPECT_EQ(bytes, (std::vector<std::string>{"", "\x05", "P", "W",
                                               "\x05"
                                               "D05",
                                               "{RW}", "\x04"}));
    EXPECT_EQ(c.RequestOf(balToledo2090), "\x05");  // without the purge, the same bytes
    EXPECT_EQ(c.RequestOf(balLider), "");
    // a fresh driver for every reading: Toledo's two decimal places do not stick
    EXPECT_DOUBLE_EQ(c.Reading(balToledo, std::string("\x02\x28  001500000000\r", 17)), 15);
    EXPECT_DOUBLE_EQ(c.Reading(balToledo,
                               "\x02"
                               "01500\x03"),
                     1.5);
    // Libratek reads its own window, whatever the component carried over
    EXPECT_EQ(c.Reading(balLibratek, "ST,GS,+0001.500kg\r\n"), 1.5);
}

TEST(SimulatorLine, AMismatchedLineDeliversNoiseAndAMatchingOneTheBytes) {
    sim::LineFormat a, b;
    ASSERT_TRUE(sim::ParseLineFormat("4800,7,E,1", b));
    EXPECT_EQ(sim::Reclock("\x02"
                           "01500\x03",
                           a, a),
              "\x02"
              "01500\x03");
    // 7E1 heard as 8N1: the parity bit becomes the eighth bit
    EXPECT_EQ(sim::Reclock("\x02"
                           "01500\x03",
                           b, sim::LineFormat{4800, 8, 'N', 1}),
              "\x82"
              "0\xB1"
              "500\x03");
    // a speed twice as fast: nothing of the frame survives
    EXPECT_NE(sim::Reclock("\x05", b, a), "\x05");
    EXPECT_FALSE(sim::ParseLineFormat("4800,9,E,1", b));
}

}  // namespace
}  // namespace qb::scale::detection
