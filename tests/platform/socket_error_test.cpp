// The texts of the listening socket's errors, from a real bind on a port that
// another socket holds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/listen_socket.h"

namespace qb::platform {
namespace {

// Listens on an IPv4 loopback port with the program's own listener option set. The result comes in
// error: 0 on success, otherwise the errno of the call that failed. The descriptor is returned
// even then, so the caller closes it in both cases.
int BoundSocket(int port, int& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const SocketOptionName option = ListenerAddressOption();
    const int on = 1;
    ::setsockopt(fd, option.level, option.name, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    error = 0;
    // A failed bind skips listen, so errno is still the one from bind.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) error = errno;
    return fd;
}

TEST(SocketErrorText, APortHeldByAnotherProgramIsSaidInPortuguese) {
    int error = 0;
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    const int first = BoundSocket(0, error);
    ASSERT_EQ(error, 0);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(first, reinterpret_cast<sockaddr*>(&bound), &size);
    const int port = ntohs(bound.sin_port);

    // The first socket is still listening, so this bind has to fail even with the option set on
    // both.
    const int second = BoundSocket(port, error);
    EXPECT_EQ(SocketErrorText(error, port), "A porta " + std::to_string(port) + " já está em uso por outro programa");
    ::close(second);
    ::close(first);
}

TEST(SocketErrorText, OtherFailuresInPortugueseOrInTheSystemsWords) {
    EXPECT_EQ(SocketErrorText(EACCES, 7473),
              "O sistema não permite a este programa abrir a porta 7473 (reservada ou bloqueada por outro programa)");
    EXPECT_EQ(SocketErrorText(EAFNOSUPPORT, 7473), "Este computador não tem endereços deste tipo (IPv6 desligado)");
    // An error without a text of its own falls back to strerror, and the port is not mentioned.
    EXPECT_EQ(SocketErrorText(ECONNRESET, 7473), std::strerror(ECONNRESET));
}

}  // namespace
}  // namespace qb::platform
