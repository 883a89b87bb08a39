// The listening socket's error texts on Windows: a real bind on a port that
// another socket holds gives WSAEADDRINUSE, said in Portuguese rather than
// in the run time's "Unknown error (10048)".
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include "platform/listen_socket.h"

namespace qb::platform {
namespace {

// Each test runs between its own WSAStartup and WSACleanup, so a test must close its sockets
// before its body ends.
class Winsock : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }

    // Binds and listens on loopback and reports the outcome in error: 0 on success, else the
    // Winsock code. The socket is returned either way and the caller closes it. The address option
    // has to be set before bind, since bind is what consults it.
    static SOCKET Bound(int port, int& error) {
        const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const SocketOptionName option = ListenerAddressOption();
        const int on = 1;
        ::setsockopt(s, option.level, option.name, reinterpret_cast<const char*>(&on), sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(port));
        error = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0)
            error = WSAGetLastError();
        return s;
    }
};

TEST_F(Winsock, APortHeldByAnotherProgramIsSaidInPortuguese) {
    int error = 0;
    // Port 0 lets the system pick a free port, so the test does not depend on a fixed number being
    // unused; getsockname then tells which one it was.
    const SOCKET first = Bound(0, error);
    ASSERT_EQ(error, 0);
    sockaddr_in bound{};
    int size = sizeof bound;
    ::getsockname(first, reinterpret_cast<sockaddr*>(&bound), &size);
    const int port = ntohs(bound.sin_port);

    // The first socket must still be open and listening here, or this bind would meet no conflict.
    const SOCKET second = Bound(port, error);
    EXPECT_EQ(error, WSAEADDRINUSE);
    EXPECT_EQ(SocketErrorText(error, port), "A porta " + std::to_string(port) + " já está em uso por outro programa");
    closesocket(second);
    closesocket(first);
}

// The system's wording varies with its language, so only an empty text and the run time's fallback
// phrase are ruled out.
TEST_F(Winsock, OtherCodesGetTheSystemsTextAndNeverAnEmptyOne) {
    const std::string text = SocketErrorText(WSAECONNRESET, 7473);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
}

}  // namespace
}  // namespace qb::platform
