// Life cycle and bindings of the endpoint's server.
#include "web/weight_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "raw_http.h"
#include "web_fixture.h"

namespace qb::test {
using namespace qb::web;
namespace {

// Local addresses of the sockets listening on `port`, from the kernel's
// tables, as the hex text the kernel writes (e.g. "0100007F" for 127.0.0.1).
std::vector<std::string> ListeningAddresses(const std::string& table, int port) {
    // A table that cannot be opened gives an empty list, not an error; the IPv6 test relies on
    // this to skip itself.
    std::vector<std::string> found;
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    char portHex[8];
    // The kernel writes the port as four upper-case hex digits, so 7473 is looked for as "1D31".
    // The text must match exactly, leading zeros included.
    std::snprintf(portHex, sizeof portHex, "%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = local.find(':');
        // The local field reads like "0100007F:1D31". IPv6 addresses are written here without
        // colons, so the first colon separates the port in both tables. State 0A marks a listening
        // socket, which leaves out open connections on the same port.
        if (state == "0A" && local.substr(colon + 1) == portHex) found.push_back(local.substr(0, colon));
    }
    return found;
}

// Tells only that the kernel has IPv6, not that ::1 can be used, so the test that connects to ::1
// also looks for the listening socket.
bool HasIPv6() { return std::ifstream("/proc/net/if_inet6").good(); }

TEST_F(WebTest, ListensOnLoopbackOnly) {
    StartServer();
    const auto v4 = ListeningAddresses("/proc/net/tcp", Port());
    // An assertion that ends the test, because v4[0] is read next.
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0], "0100007F");
    const auto v6 = ListeningAddresses("/proc/net/tcp6", Port());
    // Without IPv6 the list is empty and the loop checks nothing, so the test also passes on such
    // a machine.
    for (const auto& a : v6) EXPECT_EQ(a, "00000000000000000000000001000000");  // ::1

    // 127.0.0.2 is a local address too; a server bound to every address
    // would answer there.
    const RawReply other = SendRaw("127.0.0.2", Port(), RequestBytes("GET", "/request-weight"));
    EXPECT_FALSE(other.received);
    EXPECT_NE(other.error.find("refused"), std::string::npos) << other.error;
    EXPECT_EQ(scale_->Activations(), 0);
}

TEST_F(WebTest, AnswersOnIPv6Loopback) {
    if (!HasIPv6()) GTEST_SKIP() << "no IPv6 on this machine";
    StartServer();
    if (ListeningAddresses("/proc/net/tcp6", Port()).empty()) GTEST_SKIP() << "::1 not available";
    const RawReply r = SendRaw("::1", Port(), RequestBytes("GET", "/request-weight"));
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, R"({"peso":"1,5"})");
}

TEST_F(WebTest, StartIsIdempotentAndStopEndsListening) {
    StartServer();
    // Kept aside so that the old port can still be tried after the server has stopped; after the
    // restart Port() is asked again, as the new port may differ.
    const int port = Port();
    server_->StartServer();  // already active: nothing changes
    EXPECT_EQ(Port(), port);
    EXPECT_EQ(Request(port, "GET", "/request-weight").status, 200);

    server_->StopServer();
    EXPECT_FALSE(server_->Active());
    const RawReply refused = Request(port, "GET", "/request-weight");
    EXPECT_FALSE(refused.received);

    server_->StopServer();  // stopping twice is harmless
    server_->StartServer();
    EXPECT_TRUE(server_->Active());
    EXPECT_EQ(Request(Port(), "GET", "/request-weight").status, 200);
}

TEST_F(WebTest, PortInUseRaisesAnErrorNamingThePort) {
    StartServer();
    WeightServer second(scale_->Service(), Port());
    try {
        second.StartServer();
        // FAIL records the failure and returns from the test, so the handler below sees only what
        // StartServer throws. An exception of an unrelated type is not caught here and fails the
        // test as well.
        FAIL() << "a second server on the same port must not start";
    } catch (const qb::Error& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(Port())), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.Active());
    EXPECT_EQ(Request(Port(), "GET", "/request-weight").status, 200) << "the first server keeps serving";
}

TEST_F(WebTest, PortHeldOnIPv6LoopbackCountsAsTaken) {
    if (!HasIPv6()) GTEST_SKIP() << "no IPv6 on this machine";
    ListeningSocket other("::1", 0);
    ASSERT_TRUE(other.Listening()) << other.Error();
    WeightServer server(scale_->Service(), other.Port());
    try {
        server.StartServer();
        FAIL() << "the port is not ours on ::1";
    } catch (const qb::Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(std::to_string(other.Port())), std::string::npos) << message;
        EXPECT_NE(message.find("::1"), std::string::npos) << message;
        EXPECT_NE(message.find("já está em uso"), std::string::npos) << "the system's reason: " << message;
    }
    EXPECT_FALSE(server.Active());
    ListeningSocket v4("127.0.0.1", other.Port());
    EXPECT_TRUE(v4.Listening()) << "127.0.0.1 must be let go again: " << v4.Error();
}

TEST_F(WebTest, StopFinishesTheRequestInProgress) {
    // Leaves time to stop the server in mid-reading: the loop below waits until the port has been
    // opened, and the answer then takes 300 ms more.
    scale_->SetReadDelay(std::chrono::milliseconds(300));
    StartServer();
    RawReply reply;
    std::thread client([&] { reply = Request(Port(), "GET", "/request-weight"); });
    while (scale_->Activations() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->StopServer();
    // The client thread writes reply, so it may be read only after this join.
    client.join();
    EXPECT_EQ(reply.status, 200) << reply.error;
    EXPECT_EQ(reply.body, R"({"peso":"1,5"})");
}

TEST_F(WebTest, StopRightAfterStartDoesNotHang) {
    // Repeated because the outcome depends on how far the server's threads have got when the stop
    // arrives. A hang would show as a test that never ends, as there is no time-out here.
    for (int i = 0; i < 20; ++i) {
        WeightServer s(scale_->Service(), 0);
        s.StartServer();
        s.StopServer();
        EXPECT_FALSE(s.Active());
    }
}

}  // namespace
}  // namespace qb::test
