#pragma once
// A bare HTTP/1.1 client over a TCP socket: sends the exact bytes given and
// reads the reply until the server closes the connection, keeping the header
// lines in the order they came.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb::test {

struct RawReply {
    bool received = false;  // a status line arrived
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string raw;    // every byte the server sent
    std::string error;  // connect/read failure

    // Value of the first header with this name (any letter case), "" if none.
    std::string Header(const std::string& name) const;
    int HeaderCount(const std::string& name) const;
};

// One client connection, closed when the object goes.
class ClientSocket {
public:
    // host: "127.0.0.1", "::1" or another literal address.
    ClientSocket(const std::string& host, int port);
    ~ClientSocket();
    ClientSocket(ClientSocket&& other) noexcept;
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    bool Connected() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }
    bool Send(std::string_view bytes);
    // No more bytes from this side; the connection stays open for reading.
    void ShutdownWrite();
    // Closes with a reset (nothing more is read or sent).
    void Reset();
    // Reads until the server closes the connection (or timeoutMs passes).
    RawReply ReadReply(int timeoutMs = 15000);
    // True when the server has closed (or reset) the connection within
    // timeoutMs; bytes that arrive meanwhile are discarded.
    bool ClosedByServer(int timeoutMs);

private:
    int fd_ = -1;
    std::string error_;
};

// A socket listening on a loopback address, as another program would hold
// it; port 0 takes any free port.
class ListeningSocket {
public:
    ListeningSocket(const std::string& host, int port);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool Listening() const { return port_ > 0; }
    int Port() const { return port_; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::string error_;
};

RawReply SendRaw(const std::string& host, int port, const std::string& bytes, int timeoutMs = 15000);

// "METHOD target HTTP/1.1" with Host and, for methods that carry a body, an
// empty Content-Length.
std::string RequestBytes(const std::string& method, const std::string& target);

RawReply Request(int port, const std::string& method, const std::string& target);

}  // namespace qb::test
