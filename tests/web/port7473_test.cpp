// The program's own port. Runs alone: it needs 7473 free.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "raw_http.h"
#include "web_fixture.h"

namespace qb::test {
using namespace qb::web;
namespace {

// Needs the default port, so the server is built without a port argument, unlike the fixture's
// StartServer, which passes 0.
TEST_F(WebTest, ServesOnPort7473AndASecondCopyCannotTakeIt) {
    server_ = std::make_unique<WeightServer>(scale_->Service());
    server_->StartServer();
    ASSERT_EQ(server_->BoundPort(), 7473);
    const RawReply r = Request(7473, "GET", "/request-weight");
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, R"({"peso":"1,5"})");

    // The first server still listens here, so the second must fail with an exception instead of
    // sharing the port.
    WeightServer other(scale_->Service());
    EXPECT_THROW(other.StartServer(), qb::Error);

    // Restarting right after a stop binds again (connections in TIME_WAIT).
    server_->StopServer();
    server_->StartServer();
    EXPECT_EQ(Request(7473, "GET", "/request-weight").status, 200);
}

// The server has to treat 7473 as one port across both loopback families: a foreign listener on
// ::1 alone is enough to make the start fail.
TEST_F(WebTest, AnotherProgramOnIPv6Loopback7473MeansThePortIsTaken) {
    ListeningSocket other("::1", kDefaultPort);
    // A machine without IPv6 loopback, or with the port in use, cannot set up this situation, so
    // the test is skipped there.
    if (!other.Listening()) GTEST_SKIP() << "cannot listen on [::1]:7473: " << other.Error();
    server_ = std::make_unique<WeightServer>(scale_->Service());
    try {
        server_->StartServer();
        FAIL() << "[::1]:7473 belongs to another program";
    } catch (const qb::Error& e) {
        EXPECT_NE(std::string(e.what()).find("7473"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(server_->Active());
    // A start that failed halfway must not leave the IPv4 side answering.
    EXPECT_FALSE(Request(7473, "GET", "/request-weight").received) << "nothing serves on 127.0.0.1 either";
}

}  // namespace
}  // namespace qb::test
