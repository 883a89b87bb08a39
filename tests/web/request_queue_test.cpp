// What a flood of requests can and cannot do to the till's own weighing:
// abandoned requests are never weighed, waiting requests share one reading,
// the connections stay well under the descriptor limit, and a protocol switch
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

// The directory being read has a descriptor of its own, which is counted on each call and so
// cancels out when two counts are compared.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Room for both ends of many loopback connections in this one process.
class RaisedFileLimit {
public:
    // Raising the soft limit as far as the hard limit needs no privileges. The destructor puts the
    // saved values back, so other tests in the process are not affected.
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
    // Taken once the server runs, so that its own descriptors are not mistaken for leaked
    // connections.
    const int baseline = OpenDescriptors();
    scale_->Hold();  // as if the till's last weighing were still running
    {
        std::vector<ClientSocket> flood;
        for (int i = 0; i < 200; ++i) {
            flood.emplace_back("127.0.0.1", Port());
            ASSERT_TRUE(flood.back().Send(kWeightRequest));
        }
        // All 200 requests must be waiting before the resets. A reset that overtook its request
        // would show only that unread bytes are dropped, not that a queued request is withdrawn.
        ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == 200; }));
        for (ClientSocket& socket : flood) socket.Reset();
    }
    // The worker is still held, so the count can fall to 0 only by dropping the requests, not by
    // weighing for them.
    ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == 0; })) << "the resets were not noticed";
    scale_->Release();

    const RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.body, R"({"peso":"1,5"})") << r.error;
    // The single reading belongs to the request sent just above; any flood request that survived
    // would risk adding to it.
    EXPECT_EQ(scale_->Readings(), 1) << "an abandoned request reached the scale";
    // The server closes its ends in its own time, so the count is polled, with a margin of 4 for
    // unrelated descriptors.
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
        // The result is ignored because the server may already have closed this connection to stay
        // under its cap.
        if (i % 2 == 0) held.back().Send("GET /request-we");  // half of them start a head and stop
    }
    // the server's side: the held connections beyond its cap were closed
    std::this_thread::sleep_for(milliseconds(300));
    // Client and server share this process, so the client ends are subtracted. For example, with
    // 20 descriptors before and 1320 now, 1320 - 20 - 1100 leaves 200 for the server.
    const int serverSide = OpenDescriptors() - baseline - kHeld;
    EXPECT_LE(serverSide, static_cast<int>(kMaxConnections) + 8);

    // The idle and half-sent connections are still held here, and a complete request must get
    // through all the same.
    const RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.body, R"({"peso":"1,5"})") << r.error;
}

TEST_F(WebTest, AnyNumberOfWaitingRequestsIsAnsweredByOneSharedReading) {
    RaisedFileLimit limit;
    StartServer();
    scale_->Hold();
    constexpr int kWaiting = 100;  // many more than the old queue's eight
    std::vector<ClientSocket> waiting;
    for (int i = 0; i < kWaiting; ++i) {
        waiting.emplace_back("127.0.0.1", Port());
        ASSERT_TRUE(waiting.back().Send(kWeightRequest));
    }
    // Releasing earlier would let the first arrivals be weighed alone, and the count of readings
    // could then exceed one.
    ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == kWaiting; }));
    EXPECT_EQ(scale_->Readings(), 0);
    scale_->Release();
    for (ClientSocket& socket : waiting) {
        const RawReply r = socket.ReadReply();
        EXPECT_EQ(r.status, 200) << r.error;
        EXPECT_EQ(r.body, R"({"peso":"1,5"})");
    }
    EXPECT_EQ(scale_->Readings(), 1);
}

// With every place taken by a request that awaits its weight, the cap must be kept at the expense
// of the newcomer.
TEST_F(WebTest, WhenEveryConnectionWaitsForItsReplyANewOneIsClosedNotAnEarlierOne) {
    RaisedFileLimit limit;
    StartServer();
    scale_->Hold();
    std::vector<ClientSocket> waiting;
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
        waiting.emplace_back("127.0.0.1", Port());
        ASSERT_TRUE(waiting.back().Send(kWeightRequest));
    }
    // The server has to be exactly full before the extra connection arrives, with each place held
    // by a waiting request.
    ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == kMaxConnections; }));
    ClientSocket beyond("127.0.0.1", Port());
    beyond.Send(kWeightRequest);
    EXPECT_TRUE(beyond.ClosedByServer(10000)) << "a connection beyond the cap stayed open";
    // The count alone shows that none was dropped to make room; the loop below checks that each of
    // them also gets the weight.
    EXPECT_EQ(scale_->Service().Waiting(), kMaxConnections);
    scale_->Release();
    int answered = 0;
    for (ClientSocket& socket : waiting) answered += socket.ReadReply().body == R"({"peso":"1,5"})" ? 1 : 0;
    EXPECT_EQ(answered, static_cast<int>(kMaxConnections));
    EXPECT_EQ(scale_->Readings(), 1);
}

// The request names the weighing path and carries an IDStore, so a server that acted on it before
// looking at the upgrade headers would leave a reading or a logged store change behind.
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
