#include "web/loopback_binding.h"

#include <boost/asio/ip/v6_only.hpp>
#include <string>

#include "base/errors.h"
#include "app/log.h"
#include "platform/listen_socket.h"

namespace qb::web {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Attempts at a port free on both addresses when any port will do.
constexpr int kAnyPortAttempts = 20;

// ListenerAddressOption as an option Asio can set.
class ListenerAddressSocketOption {
public:
    template <class Protocol>
    int level(const Protocol&) const {
        return name_.level;
    }
    template <class Protocol>
    int name(const Protocol&) const {
        return name_.name;
    }
    template <class Protocol>
    const int* data(const Protocol&) const {
        // Asio reads through this pointer during set_option, so it points at a member, not at a
        // local.
        return &on_;
    }
    template <class Protocol>
    std::size_t size(const Protocol&) const {
        return sizeof on_;
    }

private:
    platform::SocketOptionName name_ = platform::ListenerAddressOption();
    int on_ = 1;
};

// Each step runs only while ec is clear, so the caller sees the first failure. v6_only has to be
// set before bind; port must lie in 0 to 65535, as the cast keeps 16 bits.
tcp::acceptor Listen(asio::io_context& io, const asio::ip::address& address, int port, error_code& ec) {
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && address.is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.set_option(ListenerAddressSocketOption(), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    return acceptor;
}

// The system's own words for a socket error, or Portuguese ones for the
// common cases ("Unknown error (10048)" is what Windows gave otherwise).
std::string SocketText(const error_code& ec, int port) {
    return ec.category() == boost::system::system_category() ? platform::SocketErrorText(ec.value(), port)
                                                             : ec.message();
}

[[noreturn]] void Fail(int port, const char* address, const error_code& ec) {
    throw Error("Não foi possível abrir a porta " + std::to_string(port) + " do servidor HTTP em " + address + ": " +
                SocketText(ec, port));
}

// Covers both forms: the address family is missing, so open fails, or ::1 is assigned to no
// interface, so bind fails.
bool NoIPv6Loopback(const error_code& ec) {
    return ec == asio::error::address_family_not_supported || ec == boost::system::errc::address_not_available;
}

}  // namespace

std::vector<tcp::acceptor> ListenOnLoopback(asio::io_context& io, int port) {
    const int attempts = port == 0 ? kAnyPortAttempts : 1;
    for (int attempt = 1;; ++attempt) {
        error_code ec;
        tcp::acceptor v4 = Listen(io, asio::ip::address_v4::loopback(), port, ec);
        if (ec) Fail(port, "127.0.0.1", ec);
        const int bound = v4.local_endpoint().port();

        // With port 0, if the system gave IPv4 50123, IPv6 must get 50123 too; passing 0 again
        // would yield two unrelated ports.
        tcp::acceptor v6 = Listen(io, asio::ip::address_v6::loopback(), bound, ec);
        std::vector<tcp::acceptor> listening;
        listening.push_back(std::move(v4));
        if (!ec) {
            listening.push_back(std::move(v6));
            return listening;
        }
        if (NoIPv6Loopback(ec)) {
            TLogTxt::Log("quembaBalanca - Sem IPv6 local (" + SocketText(ec, bound) +
                             "); servidor HTTP só em 127.0.0.1:" + std::to_string(bound),
                         lmApplicationMessage);
            return listening;
        }
        if (attempt < attempts && ec == asio::error::address_in_use) continue;  // v4 closes here
        // Reached by a fixed port in use on ::1, by the 20th clash with port 0, and by other
        // errors; the IPv4 socket closes as the exception unwinds.
        Fail(bound, "::1", ec);
    }
}

}  // namespace qb::web
