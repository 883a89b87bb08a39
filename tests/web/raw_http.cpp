/*
 * Opens TCP connections to literal addresses, sends bytes unmodified and turns what comes back
 * into a RawReply. Request builds its bytes with RequestBytes and passes them to SendRaw, which
 * connects a ClientSocket, sends, and reads until the server closes; Parse then splits the
 * collected bytes. The end of a reply is therefore the close, not Content-Length, and a connection
 * that the server keeps open makes the read last until its timeout. Failures to connect, send or
 * receive are reported as error text, not as exceptions.
 */
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace qb::test {

namespace {

using Clock = std::chrono::steady_clock;

// Changes ASCII letters only and ignores the locale, which is enough for comparing header names.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// The socket address of a literal IPv4 or IPv6 address; 0 length when it is none.
socklen_t Address(const std::string& host, int port, sockaddr_storage& addr) {
    // Clearing the whole storage also zeroes the IPv6 flow and scope fields, which are not set
    // below.
    addr = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    // inet_pton accepts literal addresses only, so no name lookup happens: "localhost" ends with
    // length 0.
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        return sizeof(sockaddr_in);
    }
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        return sizeof(sockaddr_in6);
    }
    return 0;
}

int Connect(const std::string& host, int port, std::string& error) {
    sockaddr_storage addr;
    const socklen_t len = Address(host, port, addr);
    if (len == 0) {
        error = "bad address " + host;
        return -1;
    }
    const int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        // The error text is made before close, which may overwrite errno.
        error = std::string("connect: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// Fills the reply from raw. Without a complete head (status line up to the blank line) received
// stays false and status stays 0.
void Parse(RawReply& reply) {
    const std::string& raw = reply.raw;
    const size_t end = raw.find("\r\n\r\n");
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) {
        // A timeout or receive error recorded earlier says more than this message, so it is kept.
        if (reply.error.empty()) reply.error = "no HTTP reply: " + raw.substr(0, 80);
        return;
    }
    reply.received = true;
    // In "HTTP/1.1 200 OK" the version and its space take 9 characters, so the code is characters
    // 9 to 11.
    reply.status = std::stoi(raw.substr(9, 3));
    size_t pos = raw.find("\r\n") + 2;
    // end is where the last header line stops, so the search for its line break always succeeds.
    // After that line pos is end + 2 and the loop stops; with no headers at all it starts there.
    while (pos < end) {
        const size_t eol = raw.find("\r\n", pos);
        const std::string line = raw.substr(pos, eol - pos);
        const size_t colon = line.find(':');
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        reply.headers.emplace_back(line.substr(0, colon), value);
        pos = eol + 2;
    }
    reply.body = raw.substr(end + 4);
}

// Waits for bytes (or the close) until the deadline; false when it passed.
bool WaitReadable(int fd, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    // Less than one millisecond left counts as zero, so poll never gets a negative timeout, which
    // would wait forever. A poll error also returns false.
    return left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) > 0;
}

}  // namespace

std::string RawReply::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (Lower(k) == Lower(name)) return v;
    return {};
}

int RawReply::HeaderCount(const std::string& name) const {
    int n = 0;
    for (const auto& [k, v] : headers) n += Lower(k) == Lower(name) ? 1 : 0;
    return n;
}

ClientSocket::ClientSocket(const std::string& host, int port) { fd_ = Connect(host, port, error_); }

ClientSocket::~ClientSocket() {
    if (fd_ >= 0) close(fd_);
}

// Lets a vector of sockets grow. The source gives up its descriptor, otherwise its destructor
// would close the connection that has just moved.
ClientSocket::ClientSocket(ClientSocket&& other) noexcept : fd_(other.fd_), error_(std::move(other.error_)) {
    other.fd_ = -1;
}

bool ClientSocket::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error; the default SIGPIPE would end the test process.
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            error_ = std::string("send: ") + std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void ClientSocket::ShutdownWrite() { shutdown(fd_, SHUT_WR); }

void ClientSocket::Reset() {
    if (fd_ < 0) return;
    // a zero linger time makes close send a reset, as an aborted fetch does
    linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd_);
    // Keeps the destructor from closing this number again, since by then it may belong to another
    // descriptor.
    fd_ = -1;
}

RawReply ClientSocket::ReadReply(int timeoutMs) {
    RawReply reply;
    // One deadline covers the whole reply, so a server that trickles bytes cannot extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        if (!WaitReadable(fd_, deadline)) {
            reply.error = "timed out waiting for the server to close";
            break;
        }
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n < 0) {
            reply.error = std::string("recv: ") + std::strerror(errno);
            break;
        }
        if (n == 0) break;  // the server closed: the reply is complete
        reply.raw.append(buf, static_cast<size_t>(n));
    }
    // Runs after a timeout or error too: if the head had arrived, the reply carries its status and
    // the error together.
    Parse(reply);
    return reply;
}

bool ClientSocket::ClosedByServer(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    while (WaitReadable(fd_, deadline)) {
        // 0 is an orderly close and a negative result covers a reset; both count as closed.
        if (recv(fd_, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
}

ListeningSocket::ListeningSocket(const std::string& host, int port) {
    sockaddr_storage addr;
    socklen_t len = Address(host, port, addr);
    if (len == 0) {
        error_ = "bad address " + host;
        return;
    }
    fd_ = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        error_ = std::strerror(errno);
        // port_ is still 0 here, so Listening() is false even if the socket was opened; the
        // destructor closes it.
        return;
    }
    // The port is read back from the socket because port 0 lets the system choose one.
    port_ = ntohs(addr.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&addr)->sin_port
                                            : reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
}

ListeningSocket::~ListeningSocket() {
    if (fd_ >= 0) close(fd_);
}

RawReply SendRaw(const std::string& host, int port, const std::string& bytes, int timeoutMs) {
    ClientSocket socket(host, port);
    if (socket.Connected() && socket.Send(bytes)) return socket.ReadReply(timeoutMs);
    RawReply reply;
    reply.error = socket.Error();
    return reply;
}

std::string RequestBytes(const std::string& method, const std::string& target) {
    std::string bytes = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Tells the server that the body is empty, so it need not wait for one.
    if (method == "POST" || method == "PUT" || method == "PATCH") bytes += "Content-Length: 0\r\n";
    return bytes + "\r\n";
}

RawReply Request(int port, const std::string& method, const std::string& target) {
    return SendRaw("127.0.0.1", port, RequestBytes(method, target));
}

}  // namespace qb::test
