#pragma once
// A bare HTTP/1.1 client over a TCP socket: sends the exact bytes given and
// reads the reply until the server closes the connection, keeping the header
// lines in the order they came.
#include <string>
#include <utility>
#include <vector>

namespace qb::web::testing {

struct RawReply {
    bool received = false;  // a status line arrived
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string error;  // connect/read failure

    // Value of the first header with this name (any letter case), "" if none.
    std::string Header(const std::string& name) const;
    int HeaderCount(const std::string& name) const;
};

// host: "127.0.0.1", "::1" or another literal address.
RawReply SendRaw(const std::string& host, int port, const std::string& bytes, int timeoutMs = 15000);

// "METHOD target HTTP/1.1" with Host and, for methods that carry a body, an
// empty Content-Length.
std::string RequestBytes(const std::string& method, const std::string& target);

RawReply Request(int port, const std::string& method, const std::string& target);

}  // namespace qb::web::testing
