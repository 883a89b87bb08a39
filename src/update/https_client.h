#pragma once
// The one HTTPS client of the update and report modules (libcurl).
//
// TLS 1.2 only; certificate chain and host name verified against the system's
// trusted roots (or, on test rigs, against the CA file of the deployment
// setting); no proxy, no authentication, no redirect followed: anything but a
// 2xx answer is an error. Every request has a connect time-out, a total
// time-out and a stall limit, so no request can hang the program.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qb::update {

// Where a download's body goes instead of memory; an exception thrown here
// ends the request and is raised again by Execute.
class IHttpBodySink {
public:
    virtual ~IHttpBodySink() = default;
    virtual void Write(const char* data, std::size_t size) = 0;
};

// Raised for every failed request: connection, TLS, certificate, time-out,
// a status other than 2xx, or an error raised by a progress handler.
class EHttpError : public std::runtime_error {
public:
    explicit EHttpError(const std::string& message, long status = 0) : std::runtime_error(message), status_(status) {}
    long Status() const { return status_; }  // 0 when no answer arrived
private:
    long status_;
};

// What a progress handler may want to know about the answer being received.
struct HttpTransfer {
    long status = 0;
    std::int64_t contentLength = -1;  // -1 when the answer gives none
    std::string transferEncoding;     // value of the Transfer-Encoding header
};

// Progress of a download, called on the requesting thread. An exception
// thrown here ends the request; Execute raises it again afterwards.
class IHttpProgress {
public:
    virtual ~IHttpProgress() = default;
    // The body starts; countMax is the announced length, 0 when unknown.
    virtual void WorkBegin(const HttpTransfer& transfer, std::int64_t countMax) = 0;
    // Bytes of the body received so far.
    virtual void Work(const HttpTransfer& transfer, std::int64_t count) = 0;
    virtual void WorkEnd(const HttpTransfer& transfer) = 0;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent when not empty, or always for PUT
};

struct HttpResponse {
    long status = 0;
    std::string statusLine;  // e.g. "HTTP/1.1 200 OK"
    std::string body;
    HttpTransfer transfer;
};

// The slowest transfer still worth waiting for: below this rate over the
// stall time the request is abandoned (a box on the shop's network path that
// trickles bytes must not hold a request for its whole total time).
inline constexpr long kStallFloorBytesPerSecond = 16 * 1024;

struct HttpTimeouts {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds total{60'000};
    // A transfer slower than stallFloor bytes/s for this long is abandoned.
    std::chrono::seconds stall{30};
    long stallFloor = kStallFloorBytesPerSecond;
};

class HttpsClient {
public:
    // The two headers every request of the program carries.
    static constexpr const char* kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    static constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

    // caFile: empty for the system's trusted roots.
    explicit HttpsClient(std::string caFile, HttpTimeouts timeouts = {});

    void SetProgress(IHttpProgress* progress) { progress_ = progress; }
    // The body goes to the sink as it arrives; the answer's body stays empty.
    void SetBodySink(IHttpBodySink* sink) { sink_ = sink; }
    // A body longer than this (announced or, when chunked, as it arrives) ends
    // the request before the excess is kept anywhere; 0: no limit.
    void SetMaxBodyBytes(std::int64_t bytes) { maxBody_ = bytes; }

    // Sends the request and returns the 2xx answer; raises EHttpError otherwise.
    HttpResponse Execute(const HttpRequest& request);

private:
    std::string caFile_;
    HttpTimeouts timeouts_;
    IHttpProgress* progress_ = nullptr;
    IHttpBodySink* sink_ = nullptr;
    std::int64_t maxBody_ = 0;
};

}  // namespace qb::update

namespace qb::update {

// The host name of an "https" URL, in lower case, as the client itself would
// read it; "" for another scheme or a URL that does not parse.
std::string HttpsHostOf(const std::string& url);

// Percent-encodes a text for use as one path segment or query value: every
// byte other than A-Z, a-z, 0-9, "-", "_" and "~" becomes %XX, so a store
// identifier can never add a segment, a query or a fragment ("123" stays "123").
std::string PercentEncode(const std::string& text);

}  // namespace qb::update
