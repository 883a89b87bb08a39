// How connections come and go under the lean path: a burst of connections
// that all wait in the listening socket at once is taken in full, and a reply
// reaches the client whole whether the connection closes right after it or
// lingers for bytes the client may still send.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "raw_http.h"
#include "web_fixture.h"

namespace qb::test {
namespace {

const std::string kHost = "Host: 127.0.0.1\r\n";

TEST_F(WebTest, ABurstOfSixtyFourConnectionsIsAcceptedAndAnsweredInFull) {
    StartServer();
    constexpr int kBurst = 64;
    // every connection is made before any request is sent: they all wait in
    // the listening socket's queue together
    std::vector<ClientSocket> burst;
    for (int i = 0; i < kBurst; ++i) {
        burst.emplace_back("127.0.0.1", Port());
        ASSERT_TRUE(burst.back().Connected()) << burst.back().Error();
    }
    for (int i = 0; i < kBurst; ++i) {
        // both kinds of client: one that closes after the reply, one that would keep the connection
        const std::string connection = i % 2 == 0 ? "Connection: close\r\n" : "";
        ASSERT_TRUE(burst[i].Send("GET /request-weight HTTP/1.1\r\n" + kHost + connection + "\r\n"));
    }
    for (int i = 0; i < kBurst; ++i) {
        const RawReply r = burst[i].ReadReply();
        EXPECT_EQ(r.status, 200) << i << " " << r.error;
        EXPECT_EQ(r.body, R"({"peso":"1,5"})") << i;
        EXPECT_EQ(r.error, "") << i;
    }
    EXPECT_GE(scale_->Readings(), 1);
    EXPECT_LE(scale_->Readings(), kBurst);
}

// A keep-alive client may send its next request while the reply is being
// made; the reply must still reach it whole (the bytes come while no read is
// waiting: the idle worker took the request at once).
TEST_F(WebTest, BytesSentWhileTheReplyIsMadeDoNotResetTheConnection) {
    StartServer();
    scale_->SetReadDelay(std::chrono::milliseconds(300));
    ClientSocket client("127.0.0.1", Port());
    const std::string weight = "GET /request-weight HTTP/1.1\r\n" + kHost + "\r\n";
    ASSERT_TRUE(client.Send(weight));
    ASSERT_TRUE(WaitUntil([&] { return scale_->Readings() == 1; }));  // the reading is under way
    ASSERT_TRUE(client.Send(weight));
    const RawReply r = client.ReadReply();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"peso":"1,5"})");
}

struct ClosingCase {
    const char* name;
    std::string bytes;  // sent in one piece
    int status;
};

class ReplyBeforeClose : public WebTest, public ::testing::WithParamInterface<ClosingCase> {};

// A close with bytes still unread would reset the connection and could
// destroy the reply at the client: the reply must arrive whole and end with
// an orderly close, never a reset, in every case.
TEST_P(ReplyBeforeClose, TheReplyArrivesWholeAndTheConnectionEndsWithoutAReset) {
    StartServer();
    ClientSocket client("127.0.0.1", Port());
    ASSERT_TRUE(client.Send(GetParam().bytes));
    const RawReply r = client.ReadReply();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, GetParam().status);
    if (GetParam().status == 200 && GetParam().bytes.rfind("GET /request-weight", 0) == 0) {
        EXPECT_EQ(r.body, R"({"peso":"1,5"})");
    }
}

const std::string kWeight = "GET /request-weight HTTP/1.1\r\n" + kHost;

INSTANTIATE_TEST_SUITE_P(
    Endpoint, ReplyBeforeClose,
    ::testing::Values(
        ClosingCase{"CloseRequested", kWeight + "Connection: close\r\n\r\n", 200},
        ClosingCase{"KeepAliveRequested", kWeight + "Connection: keep-alive\r\n\r\n", 200},
        ClosingCase{"Http10", "GET /request-weight HTTP/1.0\r\n" + kHost + "\r\n", 200},
        // the client sends on after a request that said close: the bytes are read, not reset
        ClosingCase{"CloseRequestedThenMoreBytes", kWeight + "Connection: close\r\n\r\n" + kWeight + "\r\n", 200},
        ClosingCase{"KeepAliveThenASecondRequest", kWeight + "\r\n" + kWeight + "\r\n", 200},
        // a body followed by the stray line end some clients add
        ClosingCase{
            "CloseRequestedBodyAndStrayLineEnd",
            "POST /request-weight HTTP/1.1\r\n" + kHost + "Connection: close\r\nContent-Length: 3\r\n\r\nabc\r\n", 200},
        ClosingCase{"NotFoundWithClose", "GET /outro HTTP/1.1\r\n" + kHost + "Connection: close\r\n\r\n", 404}),
    [](const ::testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::test
