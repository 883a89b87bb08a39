/*
 * Performs one HTTPS request at a time through libcurl and hands back only 2xx answers; every
 * other outcome becomes an exception. Execute builds an Exchange on its stack, and libcurl feeds
 * it through OnHeader and then OnBody while curl_easy_perform runs. The body goes either into the
 * response or to a sink, with optional progress calls around it. Exceptions raised inside the
 * callbacks are parked in the Exchange and rethrown once libcurl has returned. Two helpers serve
 * URL building and checking.
 */
#include "update/https_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace qb::update {
namespace {

// libcurl's global setup must be finished before the first handle is made; call_once makes
// concurrent first callers wait for it.
void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Text of blanks only gives "", which is how OnHeader recognises the bare CRLF that ends a header
// block.
std::string TrimLine(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// State shared with the libcurl callbacks of one request.
struct Exchange {
    HttpResponse response;
    IHttpProgress* progress = nullptr;
    IHttpBodySink* sink = nullptr;
    std::int64_t maxBody = 0;  // 0: no limit
    std::int64_t received = 0;
    bool headersDone = false;
    // Set just before WorkBegin; Execute reads it to decide whether a WorkEnd is still owed.
    bool begun = false;
    // Also holds what a sink raised and the size-limit error of OnBody.
    std::exception_ptr error;  // raised by a progress handler

    bool Success() const { return response.status >= 200 && response.status < 300; }

    // Runs a progress step; an exception is kept and the transfer is stopped.
    template <typename F>
    bool Guard(F&& step) {
        // The callbacks are called from libcurl's C code, through which no exception may unwind.
        try {
            step();
            return true;
        } catch (...) {
            error = std::current_exception();
            return false;
        }
    }
};

// libcurl passes one whole header line per call, without a terminating null, so the length must
// come from size * count. Returning anything other than n would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    const std::string line = TrimLine(std::string(data, n));
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a 1xx answer, too): start afresh.
        ex->response.statusLine = line;
        // Lengths and encodings of an earlier header block must not be applied to the body of this
        // one.
        ex->response.transfer = HttpTransfer{};
        const auto sp = line.find(' ');
        // "HTTP/1.1 200 OK" is read from after the first space, and atol stops at the next one,
        // giving 200. A line without a space gives 0, which Success() rejects.
        ex->response.status = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
        ex->response.transfer.status = ex->response.status;
        ex->headersDone = false;
        return n;
    }
    if (line.empty()) {
        ex->headersDone = ex->response.status >= 200;
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) return n;
    const std::string name = Lower(TrimLine(line.substr(0, colon)));
    const std::string value = TrimLine(line.substr(colon + 1));
    if (name == "content-length") {
        // stoll throws on text that is no number and on one too large; both end as -1, which
        // OnBody treats as an unknown length.
        try {
            ex->response.transfer.contentLength = std::stoll(value);
        } catch (const std::exception&) {
            ex->response.transfer.contentLength = -1;
        }
    } else if (name == "transfer-encoding") {
        ex->response.transfer.transferEncoding = value;
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    // The body of an error or redirect answer is of no interest.
    if (!ex->Success()) return n;
    // The limit holds whatever the answer announces, chunked answers included:
    // nothing beyond it is kept in memory or written anywhere.
    if (ex->maxBody > 0 &&
        (ex->response.transfer.contentLength > ex->maxBody || ex->received + std::int64_t(n) > ex->maxBody)) {
        // With a limit of 1048576 and 1040000 bytes received, a chunk of 16384 would make 1056384,
        // so the whole chunk is dropped. Returning 0 makes libcurl stop, and Execute rethrows this
        // error.
        ex->error = std::make_exception_ptr(EHttpError(
            "resposta maior que o limite de " + std::to_string(ex->maxBody) + " bytes", ex->response.status));
        return 0;
    }
    if (ex->progress != nullptr && !ex->begun) {
        ex->begun = true;
        // Handlers get 0 as the maximum when the length is unknown, as in a chunked answer.
        const auto max = ex->response.transfer.contentLength > 0 ? ex->response.transfer.contentLength : 0;
        if (!ex->Guard([&] { ex->progress->WorkBegin(ex->response.transfer, max); })) return 0;
    }
    // With a sink set, response.body stays empty.
    if (ex->sink != nullptr) {
        if (!ex->Guard([&] { ex->sink->Write(data, n); })) return 0;
    } else {
        ex->response.body.append(data, n);
    }
    // Counted after the chunk is stored, so Work reports bytes already written, this chunk
    // included.
    ex->received += std::int64_t(n);
    if (ex->progress != nullptr) {
        const auto received = ex->received;
        if (!ex->Guard([&] { ex->progress->Work(ex->response.transfer, received); })) return 0;
    }
    return n;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpsClient::HttpsClient(std::string caFile, HttpTimeouts timeouts) : caFile_(std::move(caFile)), timeouts_(timeouts) {}

// Uses a new handle for each call. The progress handler and the sink must stay valid until it
// returns.
HttpResponse HttpsClient::Execute(const HttpRequest& request) {
    GlobalInitOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw EHttpError("Falha ao iniciar o cliente HTTP");
    CURL* c = curl.get();

    Exchange ex;
    ex.progress = progress_;
    ex.sink = sink_;
    ex.maxBody = maxBody_;
    char errbuf[CURL_ERROR_SIZE] = {0};

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto addHeader = [&headers](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) throw EHttpError("Falha ao montar os cabeçalhos");
        // Append usually returns the same head pointer, so reset without release would free the
        // list still in use. On failure the old list is untouched and still owned here.
        headers.release();
        headers.reset(grown);
    };
    addHeader(std::string("Accept: ") + kAccept);
    addHeader("Expect:");  // no 100-continue round trip for a small body
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way of sending a header with an empty value.
        addHeader(value.empty() ? name + ";" : name + ": " + value);
    }

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // HTTP/1.1 as the peers have always been spoken to: the download's
    // progress rules read its Transfer-Encoding and Content-Length headers.
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // A redirect is not followed: its 3xx status fails Success() and is raised as an error below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // ignore proxy environment variables
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
    // The low part sets the minimum and the high part the maximum, so exactly TLS 1.2 is
    // negotiated.
    const long tls12Only = static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, tls12Only);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to match the host name in the URL.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile_.c_str());
    // The counts are passed without conversion: libcurl reads connect and total as milliseconds,
    // but the stall time as seconds.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts_.total.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, timeouts_.stallFloor);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts_.stall.count()));
    if (maxBody_ > 0) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody_));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    // Answers are taken as the server sends them (no Accept-Encoding).
    if (request.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // libcurl keeps this pointer without copying, so request.body must live through the
        // perform call. The explicit size lets the body contain null bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OPERATION_TIMEDOUT && errbuf[0] == '\0')
        std::snprintf(errbuf, sizeof errbuf, "transferência abandonada (limite de tempo)");
    // A transfer that breaks off after WorkBegin still gets its WorkEnd; a handler that raised
    // does not.
    if (ex.begun && ex.progress != nullptr && !ex.error) {
        ex.Guard([&] { ex.progress->WorkEnd(ex.response.transfer); });
    }
    // Must precede the rc checks: a callback that stopped the transfer shows up there only as a
    // generic write error.
    if (ex.error) std::rethrow_exception(ex.error);
    // An announced length over the limit is refused by libcurl before the body.
    if (rc == CURLE_FILESIZE_EXCEEDED)
        throw EHttpError("resposta maior que o limite de " + std::to_string(ex.maxBody) + " bytes", ex.response.status);
    if (rc != CURLE_OK) {
        std::string message = curl_easy_strerror(rc);
        if (errbuf[0] != '\0') message += ": " + std::string(errbuf);
        throw EHttpError(message, ex.response.status);
    }
    // libcurl reports success for a 404 too, so the status needs its own check.
    if (!ex.Success()) {
        throw EHttpError(ex.response.statusLine.empty() ? "Resposta HTTP sem status" : ex.response.statusLine,
                         ex.response.status);
    }
    // A 2xx answer with an empty body still passes the start of the body.
    if (ex.progress != nullptr && !ex.begun) {
        ex.begun = true;
        // No Guard is needed here, since libcurl has returned and exceptions can go straight to
        // the caller.
        ex.progress->WorkBegin(ex.response.transfer, 0);
        ex.progress->WorkEnd(ex.response.transfer);
    }
    // A member of a local is not moved implicitly; without std::move the body would be copied.
    return std::move(ex.response);
}

}  // namespace qb::update

namespace qb::update {

// Works byte by byte, so "a/b" gives "a%2Fb" and a dot becomes "%2E".
std::string PercentEncode(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps ch >> 4 within 0 to 15, the valid indexes of kHex.
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 0x0F];
        }
    }
    return out;
}

// Gives the host in lower case without the port, or "" when the URL does not parse or its scheme
// is not https. Callers must treat "" as no match.
std::string HttpsHostOf(const std::string& url) {
    // libcurl's own parser: the host checked is the host connected to.
    std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
    // With flags 0 no scheme is assumed, so text without one fails here.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK || value == nullptr) return std::string();
        // The string belongs to libcurl's allocator, so it is copied and then released with
        // curl_free.
        std::string text = value;
        curl_free(value);
        return Lower(text);
    };
    if (part(CURLUPART_SCHEME) != "https") return {};
    return part(CURLUPART_HOST);
}

}  // namespace qb::update
