/*
 * Splits a Host value into name and port, accepts it only when both are on fixed lists, and makes
 * such values printable for the log.
 */
#include "web/host_rule.h"

#include "base/text_util.h"
#include "web/weight_server.h"

namespace qb::web {

namespace {

// Compared as text, so an empty port or 07473 is refused.
bool AllowedPort(std::string_view port, int boundPort) {
    return port == std::to_string(kDefaultPort) || port == std::to_string(boundPort);
}

bool LoopbackName(std::string_view name) {
    return name == "127.0.0.1" || name == "[::1]" || text::UpperAscii(std::string(name)) == "LOCALHOST";
}

}  // namespace

bool IsLoopbackHost(std::string_view host, int boundPort) {
    // An IPv6 literal carries colons of its own: its port follows the "]".
    const size_t nameEnd = host.starts_with('[') ? host.find(']') : host.find(':');
    if (host.starts_with('[') && nameEnd == std::string_view::npos) return false;
    // For [::1]:7473 the bracket is at 4, so the port part starts at 5. Without a colon, localhost
    // gives npos: the whole text is the name and the port check is skipped.
    const size_t portAt = host.starts_with('[') ? nameEnd + 1 : nameEnd;
    const std::string_view name = host.substr(0, portAt);
    if (portAt < host.size()) {
        if (host[portAt] != ':' || !AllowedPort(host.substr(portAt + 1), boundPort)) return false;
    }
    return LoopbackName(name);
}

std::string HostForLog(std::string_view host) {
    constexpr size_t kMaxLength = 80;
    std::string out;
    for (const char c : host.substr(0, kMaxLength)) {
        const auto b = static_cast<unsigned char>(c);
        // Replacing control bytes keeps a line break in the header from starting a new log line.
        out += b >= 0x20 && b < 0x7F ? c : '?';
    }
    if (host.size() > kMaxLength) out += "...";
    return out;
}

}  // namespace qb::web
