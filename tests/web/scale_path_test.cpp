// The whole road of a request: TCP, the endpoint, a real TBalanca with the
// Filizola driver, and the scale simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/format.h"
#include "scale/balanca.h"
#include "raw_http.h"
#include "sim_client.h"
#include "web_fixture.h"

namespace qb::test {
using namespace qb::web;
namespace {

class ScalePathTest : public WebTest {
protected:
    void StartWith(double kg, const std::string& timeOutSeconds = "3") {
        sim_ = std::make_unique<qb::test::ScaleSimulator>("Filizola", std::vector<std::string>{"--weight", std::to_string(kg)});
        scale_->UseRealPort(sim_->Path(), timeOutSeconds);
        StartServer();
    }
    void TearDown() override {
        WebTest::TearDown();  // the service and the server end before the simulator
        sim_.reset();
    }
    // Runs a job on the service's worker and waits for it.
    template <class F>
    auto OnWorker(F f) {
        std::promise<decltype(f())> result;
        scale_->Service().SubmitWork({[&] { result.set_value(f()); }, {}, {}});
        return result.get_future().get();
    }

    std::unique_ptr<qb::test::ScaleSimulator> sim_;
};

TEST_F(ScalePathTest, WeightUnderCommaAndPointLocales) {
    StartWith(0.75);
    RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, R"({"peso":"0,75"})");

    platform::RegionalSettings point;
    SetRegionalForTesting(point);
    r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.body, R"({"peso":"0.75"})");
    EXPECT_EQ(sim_->Count(), 2);
}

TEST_F(ScalePathTest, SilentOrUnpluggedScaleAnswersMinusNineWith200) {
    StartWith(1.2, "1");
    sim_->Set("silent");
    RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, R"({"peso":"-9"})");

    sim_.reset();  // the pseudo-terminal disappears: the port cannot be opened
    r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, R"({"peso":"-9"})");
    EXPECT_NE(LogText().find("quembaBalanca - IdHTTPServer1CommandGet: "), std::string::npos) << LogText();
}

TEST_F(ScalePathTest, RequestReactivatesAScaleTheUserDeactivated) {
    StartWith(2.0);
    OnWorker([&] { return scale_->Service().InicializarBalanca(false).outcome; });
    ASSERT_FALSE(OnWorker([&] { return scale_->Service().Balanca().Ativo(); }));
    const RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.body, R"({"peso":"2"})");
    EXPECT_TRUE(OnWorker([&] { return scale_->Service().Balanca().Ativo(); }))
        << "the request activated the scale again and left it open";
}

TEST_F(ScalePathTest, SimultaneousRequestsAreAnsweredOneAfterTheOther) {
    StartWith(1.234);
    std::atomic<int> answered{0};
    int order[2] = {0, 0};
    RawReply replies[2];
    auto ask = [&](int i) {
        replies[i] = Request(Port(), "GET", "/request-weight");
        order[i] = ++answered;
    };
    std::thread first(ask, 0);
    // The second request arrives while the first one's reading is under way.
    ASSERT_TRUE(WaitUntil([&] { return sim_->Count() >= 1; }));
    std::thread second(ask, 1);
    first.join();
    second.join();

    for (const RawReply& r : replies) {
        EXPECT_EQ(r.status, 200) << r.error;
        EXPECT_EQ(r.body, R"({"peso":"1,234"})");
    }
    EXPECT_EQ(order[0], 1) << "the first request is answered first";
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(sim_->Count(), 2) << "each request makes its own reading";
}

}  // namespace
}  // namespace qb::test
