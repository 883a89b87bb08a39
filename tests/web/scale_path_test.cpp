// The whole road of a request: TCP, the endpoint, a real TBalanca with the
// Filizola driver, and the scale simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "app/format.h"
#include "app/sessao.h"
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
        sim_ = std::make_unique<qb::test::ScaleSimulator>("Filizola",
                                                          std::vector<std::string>{"--weight", std::to_string(kg)});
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

TEST_F(ScalePathTest, ARequestArrivingDuringAReadingGetsTheNextReading) {
    StartWith(1.5, "8");
    sim_->Set("delay 3000");  // the scale takes its time with the first reply
    auto first = std::async(std::launch::async, [&] { return Request(Port(), "GET", "/request-weight"); });
    ASSERT_TRUE(WaitUntil([&] { return sim_->Count() == 1; }));  // the first reading is under way
    auto second = std::async(std::launch::async, [&] { return Request(Port(), "GET", "/request-weight"); });
    ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == 1; }));
    ASSERT_NE(first.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the second request must arrive while the first reading is under way";
    // the scale's answer to the first reading is made; the next one sees another weight
    sim_->Set("weight 2.5");
    sim_->Set("delay 0");

    EXPECT_EQ(first.get().body, R"({"peso":"1,5"})");
    EXPECT_EQ(second.get().body, R"({"peso":"2,5"})") << "answered with a reading that started before it came";
    EXPECT_EQ(sim_->Count(), 2);
}

TEST_F(ScalePathTest, TheTillIsAnsweredWithinTwoReadingsWhileTwelveLocalClientsLoop) {
    // a shop's log as it runs day to day: the detailed log, which writes every
    // weighing on purpose, is off
    Sessao.GravaLogsExecucao = false;
    StartWith(1.5);
    std::atomic<bool> stop{false};
    std::atomic<int> floodAnswered{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 12; ++i)
        flood.emplace_back([&] {
            while (!stop) floodAnswered += Request(Port(), "GET", "/request-weight").status == 200 ? 1 : 0;
        });
    ASSERT_TRUE(WaitUntil([&] { return floodAnswered >= 12; }));

    // the till asks every half second for ten seconds (a pace, not a wait for the server)
    constexpr int kTillRequests = 20;
    int tillAnswered = 0;
    long long mostReadingsForOneRequest = 0;
    for (int i = 0; i < kTillRequests; ++i) {
        const long long before = sim_->Count();
        const RawReply r = Request(Port(), "GET", "/request-weight");
        const long long readings = sim_->Count() - before;
        tillAnswered += r.body == R"({"peso":"1,5"})" ? 1 : 0;
        EXPECT_LE(readings, 2) << "till request " << i << " waited for " << readings << " readings";
        mostReadingsForOneRequest = std::max(mostReadingsForOneRequest, readings);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    stop = true;
    for (std::thread& t : flood) t.join();

    EXPECT_EQ(tillAnswered, kTillRequests);
    const std::size_t logBytes = LogText().size();
    EXPECT_LT(logBytes, 4096u) << LogText();
    std::printf("till: %d of %d answered, at most %lld readings each; flood: %d answered; log %zu bytes\n",
                tillAnswered, kTillRequests, mostReadingsForOneRequest, floodAnswered.load(), logBytes);
}

}  // namespace
}  // namespace qb::test
