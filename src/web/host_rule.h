#pragma once
// Which Host headers the endpoint serves: only the loopback names, so that a
// page whose own domain name was made to point at 127.0.0.1 (DNS rebinding)
// does not reach the scale as a page of the same origin.
#include <string>
#include <string_view>

namespace qb::web {

// "127.0.0.1", "localhost" (any letter case) or "[::1]", alone or followed by
// ":7473" or ":boundPort".
bool IsLoopbackHost(std::string_view host, int boundPort);

// The Host value as it may go into a log line: printable ASCII only, cut short.
std::string HostForLog(std::string_view host);

}  // namespace qb::web
