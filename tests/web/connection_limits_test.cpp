// Connections that could hold the endpoint up: idle ones, heads that trickle
// in, clients that half-close, weighings that queue, and a stop meanwhile.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "web_fixture.h"

namespace qb::test {
using namespace qb::web;
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// With HTTP/1.1 and no Connection header, the connection stays open after the reply unless the
// server closes it.
const std::string kWeightRequest = "GET /request-weight HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Room for many sockets on both ends of the loopback in this process.
void RaiseFileLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The soft limit may go up to the hard one without privileges. Both ends count here: 500 idle
    // connections alone take 1000 descriptors.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Sends the head one byte every `pause` until the server closes the
// connection; the number of bytes it took.
size_t Trickle(int port, const std::string& head, milliseconds pause) {
    ClientSocket socket("127.0.0.1", port);
    for (size_t sent = 0; sent < head.size(); ++sent) {
        // The wait for a close doubles as the pause between bytes. The byte just sent is not
        // counted when the close is seen after it, so a result equal to head.size() means the head
        // was never cut off.
        if (!socket.Send(head.substr(sent, 1)) || socket.ClosedByServer(static_cast<int>(pause.count()))) return sent;
    }
    return head.size();
}

std::string PaddedHead(size_t padding) {
    // The fixed text is 58 bytes, so a padding of 200 makes a head of 258 bytes, which takes 25.8
    // s at 100 ms a byte.
    return "GET /request-weight HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(padding, 'p') + "\r\n\r\n";
}

TEST_F(WebTest, IdleAndTricklingConnectionsDoNotHoldUpOthers) {
    RaiseFileLimit();
    StartServer();
    std::vector<ClientSocket> idle;
    for (int i = 0; i < 500; ++i) {
        idle.emplace_back("127.0.0.1", Port());
        ASSERT_TRUE(idle.back().Connected()) << idle.back().Error();
    }
    const std::string slowHead = PaddedHead(200);  // about 25 s at 100 ms a byte
    std::vector<std::future<size_t>> tricklers;
    for (int i = 0; i < 8; ++i)
        tricklers.push_back(std::async(std::launch::async, Trickle, Port(), slowHead, milliseconds(100)));

    // These run one after another while the tricklers are still sending, so a server that served
    // connections in turn would leave them without a reply.
    for (int i = 0; i < 20; ++i) {
        const RawReply r = SendRaw("127.0.0.1", Port(), kWeightRequest, 10000);
        ASSERT_EQ(r.status, 200) << "request " << i << ": " << r.error;
        EXPECT_EQ(r.body, R"({"peso":"1,5"})");
    }
    // No two of these requests wait together, so none can share a reading: 20 requests, 20
    // readings.
    EXPECT_EQ(scale_->Readings(), 20);

    for (auto& t : tricklers) EXPECT_LT(t.get(), slowHead.size()) << "a trickled head must be cut off";
    // Beyond the cap the oldest waiting connections were closed; the newest stay.
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(idle[i].ClosedByServer(2000)) << "idle connection " << i;
    // The newest 50 are only looked at, without waiting. Connections 200 to 449 are left
    // unchecked, so the test does not depend on the exact cap.
    for (int i = 450; i < 500; ++i) EXPECT_FALSE(idle[i].ClosedByServer(0)) << "idle connection " << i;
}

TEST_F(WebTest, TrickledHeadIsCutOffTwoSecondsAfterItsFirstByte) {
    StartServer();
    const std::string head = PaddedHead(100);  // about 15 s at 100 ms a byte
    // Taken before the connection is made, so the measured time includes the whole wait from the
    // first byte.
    const auto start = Clock::now();
    const size_t sent = Trickle(Port(), head, milliseconds(100));
    const auto elapsed = Clock::now() - start;
    EXPECT_LT(sent, head.size()) << "more bytes must not extend the deadline";
    // The margin of 100 ms below two seconds allows for timer rounding. At 100 ms a byte, about 20
    // of the 158 bytes are out by then.
    EXPECT_GE(elapsed, milliseconds(1900)) << "cut off before its deadline";
    // A head that never became complete must not reach the scale.
    EXPECT_EQ(scale_->Activations(), 0);
}

TEST_F(WebTest, HeadArrivingInPiecesWithinTheDeadlineIsAnswered) {
    StartServer();
    ClientSocket socket("127.0.0.1", Port());
    // The cuts fall inside the path and inside a header name, and the blank line comes alone. It
    // is sent after three pauses, about 450 ms after the first byte and well within the two
    // seconds.
    for (const char* piece : {"GET /request-we", "ight HTTP/1.1\r\nHo", "st: 127.0.0.1\r\n", "\r\n"}) {
        ASSERT_TRUE(socket.Send(piece));
        std::this_thread::sleep_for(milliseconds(150));
    }
    const RawReply r = socket.ReadReply();
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, R"({"peso":"1,5"})");
}

TEST_F(WebTest, AClientThatResetsWhileQueuedIsNeverWeighedOneThatHalfClosesIsAnswered) {
    // While held, requests stay in the queue, so the test can watch Waiting() go up and down.
    scale_->Hold();
    StartServer();
    ClientSocket resetting("127.0.0.1", Port());
    ASSERT_TRUE(resetting.Send("GET /request-weight?IDStore=77 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == 1; }));
    resetting.Reset();
    ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == 0; })) << "the reset was not noticed";

    // closing only its sending side, the client still waits for the reply
    ClientSocket halfClosing("127.0.0.1", Port());
    ASSERT_TRUE(halfClosing.Send(kWeightRequest));
    ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == 1; }));
    // The server now reads an end of stream, which must not be taken for a client that has gone,
    // unlike the reset above.
    halfClosing.ShutdownWrite();
    scale_->Release();
    EXPECT_EQ(halfClosing.ReadReply().body, R"({"peso":"1,5"})");
    EXPECT_EQ(scale_->Readings(), 1) << "only the request still there was weighed";
    // The reset request carried IDStore=77, so a write here would show that it was processed after
    // its client had left.
    EXPECT_EQ(IdStoreWrites(), 0);
}

TEST_F(WebTest, EveryClientThatHalfClosesRightAfterItsRequestGetsTheReply) {
    RaiseFileLimit();
    StartServer();
    constexpr int kClients = 100;
    std::vector<ClientSocket> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back("127.0.0.1", Port());
        ASSERT_TRUE(clients.back().Send(kWeightRequest));
        // The end of the stream may reach the server together with the request, before any work on
        // it has begun. All 100 clients do this before the first reply is read.
        clients.back().ShutdownWrite();
    }
    int answered = 0;
    for (ClientSocket& socket : clients) answered += socket.ReadReply().body == R"({"peso":"1,5"})" ? 1 : 0;
    EXPECT_EQ(answered, kClients);
}

TEST_F(WebTest, RequestsWithoutScaleWorkAreAnsweredWhileWeighingsQueue) {
    scale_->Hold();
    StartServer();
    std::vector<std::future<RawReply>> weighings;
    for (int i = 0; i < 3; ++i)
        weighings.push_back(
            std::async(std::launch::async, [&] { return SendRaw("127.0.0.1", Port(), kWeightRequest); }));
    // All three must be in the queue before the other requests go out; otherwise those might be
    // answered merely because nothing was waiting yet.
    ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == 3; }));

    // Even the unknown method FOO gets 200, and none of these touches the scale, as the count of
    // readings below confirms.
    for (const std::string method : {"OPTIONS", "HEAD", "POST", "PUT", "FOO"}) {
        const RawReply r = Request(Port(), method, "/request-weight");
        EXPECT_EQ(r.status, 200) << method << ": " << r.error;
    }
    EXPECT_EQ(Request(Port(), "GET", "/outro").status, 404);
    EXPECT_EQ(scale_->Readings(), 0) << "the weighings wait their turn";

    scale_->Release();
    for (auto& w : weighings) {
        const RawReply r = w.get();
        EXPECT_EQ(r.status, 200) << r.error;
        EXPECT_EQ(r.body, R"({"peso":"1,5"})");
    }
    EXPECT_EQ(scale_->Readings(), 1) << "the three waited together: one reading answers them";
    EXPECT_FALSE(scale_->Overlapped());
}

TEST_F(WebTest, EndAnswersTheWeighingInHandAndEveryQueuedRequestWithMinusNine) {
    // The slow reading leaves 400 ms in which to queue three more requests behind the one in hand.
    scale_->SetReadDelay(milliseconds(400));
    StartServer();
    auto inHand = std::async(std::launch::async, [&] { return SendRaw("127.0.0.1", Port(), kWeightRequest); });
    ASSERT_TRUE(WaitUntil([&] { return scale_->Readings() == 1; }));
    std::vector<std::future<RawReply>> queued;
    for (int i = 0; i < 3; ++i)
        queued.push_back(std::async(std::launch::async, [&] { return SendRaw("127.0.0.1", Port(), kWeightRequest); }));
    // Four requests are out but three are waiting: the one being weighed has left the queue.
    ASSERT_TRUE(WaitUntil([&] { return scale_->Service().Waiting() == 3; }));
    ClientSocket idle("127.0.0.1", Port());
    ASSERT_TRUE(idle.Connected());

    // the program's end: the service's jobs first, then the endpoint
    scale_->Service().Stop();
    server_->StopServer();

    const RawReply answered = inHand.get();
    EXPECT_EQ(answered.status, 200) << answered.error;
    EXPECT_EQ(answered.body, R"({"peso":"1,5"})");
    for (auto& q : queued) {
        const RawReply r = q.get();
        EXPECT_EQ(r.status, 200) << r.error;
        EXPECT_EQ(r.body, R"({"peso":"-9"})") << "a queued request is answered, not dropped";
    }
    EXPECT_TRUE(idle.ClosedByServer(1000));
    // The queued requests got their -9 without a reading of their own.
    EXPECT_EQ(scale_->Readings(), 1);
}

}  // namespace
}  // namespace qb::test
