/*
 * Turns a ResponseInfo into the complete bytes of an HTTP/1.1 reply. The shorthand functions only
 * fill a ResponseInfo and pass it to FormatReply, so the framing is decided in one place, and
 * nothing here touches a socket or shared state.
 */
#include "web/http_reply.h"

namespace qb::web {

namespace {

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        // The number still goes out as given; only the phrase falls back, so 503 would read "503
        // Unknown".
        default:
            return "Unknown";
    }
}

}  // namespace

std::string FormatReply(const ResponseInfo& reply) {
    std::string out;
    out.reserve(256 + reply.body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(reply.status);
    out += ' ';
    out += ReasonPhrase(reply.status);
    out += "\r\n";
    for (const auto& [name, value] : reply.headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (!reply.contentType.empty()) {
        out += "Content-Type: ";
        out += reply.contentType;
        out += "\r\n";
    }
    out += "Content-Length: ";
    // Counts bytes, not characters: the body must already be in its final encoding, and an empty
    // one gives 0.
    out += std::to_string(reply.body.size());
    out += "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    return out;
}

std::string EmptyOkReply() { return FormatReply(ResponseInfo{}); }

std::string StatusOnlyReply(int status) {
    ResponseInfo reply;
    reply.status = status;
    return FormatReply(reply);
}

std::string Latin1TextReply(int status, const std::string& utf8Text) {
    ResponseInfo reply;
    SetLatin1Text(reply, status, utf8Text);
    return FormatReply(reply);
}

}  // namespace qb::web
