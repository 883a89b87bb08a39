// What a flood of requests can and cannot do to the till's own weighing:
// abandoned requests are never weighed, the queue of weighings is short, the
// connections stay well under the descriptor limit, and a protocol switch
// never reaches the scale.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "web/http_connection.h"
#include "web_fixture.h"

namespace qb::test {
using namespace qb::web;
namespace {

using std::chrono::milliseconds;

const std::string kWeightRequest = "GET /request-weight HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Room for both ends of many loopback connections in this one process.
class RaisedFileLimit {
public:
    RaisedFileLimit() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit raised = saved_;
        raised.rlim_cur = raised.rlim_max;
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    ~RaisedFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(WebTest, RequestsSentAndResetAtOnceAreNeverWeighed) {
    RaisedFileLimit limit;
    StartServer();
    const int baseline = OpenDescriptors();
    scale_->Hold();  // as if the till's last weighing were still running
    {
        std::vector<ClientSocket> flood;
        for (int i = 0; i < 200; ++i) {
            flood.emplace_back("127.0.0.1", Port());
            ASSERT_TRUE(flood.back().Send(kWeightRequest));
        }
        std::this_thread::sleep_for(milliseconds(200));  // they reach the server
        for (ClientSocket& socket : flood) socket.Reset();
    }
    std::this_thread::sleep_for(milliseconds(200));  // the resets reach the server
    scale_->Release();

    const RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.body, R"({"peso":"1,5"})") << r.error;
    EXPECT_EQ(scale_->Readings(), 1) << "an abandoned request reached the scale";
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= baseline + 4; }))
        << OpenDescriptors() << " descriptors open, " << baseline << " before";
}

TEST_F(WebTest, ThousandsOfHeldConnectionsNeitherExhaustDescriptorsNorBlockTheTill) {
    RaisedFileLimit limit;
    StartServer();
    const int baseline = OpenDescriptors();
    constexpr int kHeld = 1100;
    std::vector<ClientSocket> held;
    held.reserve(kHeld);
    for (int i = 0; i < kHeld; ++i) {
        held.emplace_back("127.0.0.1", Port());
        ASSERT_TRUE(held.back().Connected()) << i << ": " << held.back().Error();
        if (i % 2 == 0) held.back().Send("GET /request-we");  // half of them start a head and stop
    }
    // the server's side: the held connections beyond its cap were closed
    std::this_thread::sleep_for(milliseconds(300));
    const int serverSide = OpenDescriptors() - baseline - kHeld;
    EXPECT_LE(serverSide, static_cast<int>(kMaxConnections) + 8);

    const RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.body, R"({"peso":"1,5"})") << r.error;
}

TEST_F(WebTest, WeighingsBeyondTheQueuesRoomAreAnsweredMinusNineAtOnce) {
    StartServer();
    scale_->Hold();
    constexpr int kWaiting = static_cast<int>(scale::TWeighingService::kMaxWaitingWeighings);
    constexpr int kExtra = 20;
    std::vector<std::future<RawReply>> waiting;
    for (int i = 0; i < kWaiting; ++i) {
        waiting.push_back(std::async(std::launch::async, [&] { return SendRaw("127.0.0.1", Port(), kWeightRequest); }));
        ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == static_cast<std::size_t>(i + 1); }));
    }
    // the scale is still held: these answers cannot have come from it
    for (int i = 0; i < kExtra; ++i) {
        const RawReply r = Request(Port(), "GET", "/request-weight");
        EXPECT_EQ(r.status, 200) << r.error;
        EXPECT_EQ(r.body, R"({"peso":"-9"})");
    }
    scale_->Release();
    for (auto& w : waiting) EXPECT_EQ(w.get().body, R"({"peso":"1,5"})");
    EXPECT_EQ(scale_->Readings(), kWaiting);
    const std::string log = LogText();
    const auto first = log.find("Fila de pesagens cheia");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Fila de pesagens cheia", first + 1), std::string::npos) << "logged at most once a minute";
}

TEST_F(WebTest, ProtocolSwitchNeverReachesTheScaleNorTheStoreId) {
    StartServer();
    const RawReply r = SendRaw("127.0.0.1", Port(),
                               "GET /request-weight?IDStore=666 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
                               "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    EXPECT_EQ(r.status, 400) << r.raw;
    EXPECT_EQ(scale_->Readings(), 0);
    EXPECT_EQ(IdStoreWrites(), 0);
}

}  // namespace
}  // namespace qb::test
