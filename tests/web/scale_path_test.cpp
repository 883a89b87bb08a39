// The whole road of a request: TCP, the endpoint, a real TBalanca with the
// Filizola driver, and the scale simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/format.h"
#include "balanca_access.h"
#include "raw_http.h"
#include "sim_client.h"
#include "web_fixture.h"

namespace qb::web::testing {
namespace {

class ScalePathTest : public WebTest {
protected:
    void StartWith(double kg, int timeOutMs = 3000) {
        sim_ = std::make_unique<testutil::ScaleSimulator>("Filizola", std::vector<std::string>{"--weight", std::to_string(kg)});
        ScaleScreen screen;
        screen.modelo = scale::balFilizola;
        screen.porta = sim_->Path();
        screen.timeOutMs = timeOutMs;
        access_ = std::make_unique<BalancaAccess>(screen);
        StartServer(*access_);
    }
    void TearDown() override {
        if (server_) server_->StopServer();  // before the scale goes away
        access_.reset();
        sim_.reset();
        WebTest::TearDown();
    }

    std::unique_ptr<testutil::ScaleSimulator> sim_;
    std::unique_ptr<BalancaAccess> access_;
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
    StartWith(1.2, 1000);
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
    access_->InicializarBalanca(false);
    ASSERT_FALSE(access_->Balanca().Ativo());
    const RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.body, R"({"peso":"2"})");
    EXPECT_TRUE(access_->Conectada());
    EXPECT_TRUE(access_->Balanca().Ativo());
}

TEST_F(ScalePathTest, SimultaneousRequestsAreAnsweredOneAfterTheOther) {
    StartWith(1.234);
    using Clock = std::chrono::steady_clock;
    RawReply replies[2];
    Clock::time_point ends[2];
    std::thread a([&] { replies[0] = Request(Port(), "GET", "/request-weight"); ends[0] = Clock::now(); });
    std::thread b([&] { replies[1] = Request(Port(), "GET", "/request-weight"); ends[1] = Clock::now(); });
    a.join();
    b.join();
    for (const RawReply& r : replies) {
        EXPECT_EQ(r.status, 200) << r.error;
        EXPECT_EQ(r.body, R"({"peso":"1,234"})");
    }
    EXPECT_EQ(sim_->Count(), 2) << "each request makes its own reading";
    // Every Filizola reading waits 200 ms after its request: readings that
    // shared the line would finish together.
    const auto gap = ends[0] > ends[1] ? ends[0] - ends[1] : ends[1] - ends[0];
    EXPECT_GE(gap, std::chrono::milliseconds(190));
}

}  // namespace
}  // namespace qb::web::testing
