#include "web/http_connection.h"

#include <boost/asio/write.hpp>
#include <iterator>

#include "web/host_rule.h"
#include "web/http_reply.h"

namespace qb::web {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr const char* kHostRefusedText = "Host não permitido";

bool HandlerTakesMethod(http::verb method) {
    return method == http::verb::get || method == http::verb::head || method == http::verb::post;
}

}  // namespace

// --- registry -----------------------------------------------------------------

void ConnectionRegistry::Add(HttpConnection& connection) {
    connection.allAt_ = all_.insert(all_.end(), &connection);
    connection.registered_ = true;
    if (all_.size() <= kMaxConnections) return;
    for (HttpConnection* oldest : all_) {
        if (!oldest->Answering()) {
            oldest->Close();  // removes it from the list
            return;
        }
    }
    // every other one waits for its reply: the newcomer goes
    connection.Close();
}

void ConnectionRegistry::Remove(HttpConnection& connection) {
    if (!connection.registered_) return;
    all_.erase(connection.allAt_);
    connection.registered_ = false;
}

void ConnectionRegistry::CloseAll() {
    while (!all_.empty()) all_.front()->Close();  // Close removes it from the list
}

void ConnectionRegistry::CloseUnanswered() {
    for (auto it = all_.begin(); it != all_.end();) {
        HttpConnection* connection = *it++;  // Close removes it from the list
        if (!connection->Answering()) connection->Close();
    }
}

// --- connection -----------------------------------------------------------------

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, ConnectionHost& host)
    : socket_(std::move(socket)), deadline_(socket_.get_executor()), host_(host), buffer_(kMaxHead + kReadChunk) {
    parser_.header_limit(kMaxHead);
    // Bodies are judged once the method is known (see OnHead).
    parser_.body_limit(boost::none);
}

HttpConnection::~HttpConnection() { host_.Registry().Remove(*this); }

void HttpConnection::Start() {
    host_.Registry().Add(*this);
    if (phase_ == Phase::Closed) return;
    // The one timer first ends at the shortest limit: the first byte and the
    // linger of a quick request then only move the deadline, without
    // touching the timer.
    deadlineAt_ = Clock::now() + kIdleLimit;
    WaitForDeadline(Clock::now() + kLingerLimit);
    // Non-blocking for the reads and writes tried at once; the asynchronous
    // ones then find it so.
    error_code ec;
    socket_.non_blocking(true, ec);
    if (ec) {
        Close();
        return;
    }
    // A client sends its request right after connecting: it is usually here
    // already, and reading it now spares a trip through the reactor.
    const std::size_t asked = std::min(kReadChunk, buffer_.max_size() - buffer_.size());
    const std::size_t bytes = socket_.read_some(buffer_.prepare(asked), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
        Read();
        return;
    }
    NoteRead(bytes, asked);
    OnRead(ec, bytes);
}

void HttpConnection::Read() {
    const std::size_t asked = std::min(kReadChunk, buffer_.max_size() - buffer_.size());
    socket_.async_read_some(buffer_.prepare(asked),
                            [self = shared_from_this(), asked](const error_code& ec, std::size_t bytes) {
                                self->NoteRead(bytes, asked);
                                self->OnRead(ec, bytes);
                            });
}

void HttpConnection::NoteRead(std::size_t bytes, std::size_t asked) { socketMayHoldMore_ = bytes == asked; }

void HttpConnection::OnRead(const error_code& ec, std::size_t bytes) {
    if (phase_ != Phase::Reading) return;
    if (ec) {  // gone before a whole request: nothing to answer
        Close();
        return;
    }
    buffer_.commit(bytes);
    if (!firstByte_) {
        // The whole request must arrive within the limit from here on; more
        // bytes do not extend it.
        firstByte_ = true;
        MoveDeadline(kRequestLimit);
    }
    Parse();
}

void HttpConnection::Parse() {
    error_code ec;
    while (buffer_.size() > 0 && !parser_.is_done()) {
        const std::size_t used = parser_.put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more) {
            ec = {};
            break;
        }
        if (ec) break;
        if (!headDone_ && parser_.is_header_done()) {
            headDone_ = true;
            if (!OnHead()) return;
        }
    }
    if (ec == http::error::body_limit) {
        Send(StatusOnlyReply(413));
    } else if (ec) {
        Send(StatusOnlyReply(400));
    } else if (parser_.is_done()) {
        OnRequest();
    } else {
        Read();
    }
}

bool HttpConnection::OnHead() {
    const auto& request = parser_.get();
    const auto host = request[http::field::host];
    if (request.count(http::field::host) != 1 || !IsLoopbackHost(host, host_.BoundPort())) {
        host_.HostRefused(host);
        Send(Latin1TextReply(403, kHostRefusedText));
        return false;
    }
    if (!HandlerTakesMethod(request.method())) {
        // Answered at once; a body that may follow is never read.
        Send(EmptyOkReply());
        return false;
    }
    if (parser_.content_length().value_or(0) > kMaxBody) {
        Send(StatusOnlyReply(413));
        return false;
    }
    parser_.body_limit(kMaxBody);  // counts chunked bodies as they come
    return true;
}

void HttpConnection::OnRequest() {
    const auto& message = parser_.get();
    RequestInfo request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.origin = std::string(message[http::field::origin]);
    request.secFetchMode = std::string(message["Sec-Fetch-Mode"]);
    request.upgrade = message.count(http::field::upgrade) > 0;
    clientSendsNoMore_ =
        !message.keep_alive() && !parser_.chunked() && parser_.content_length().value_or(0) == 0 && buffer_.size() == 0;
    if (request.upgrade) {
        // a protocol switch (a WebSocket handshake) is nothing this endpoint speaks
        Send(StatusOnlyReply(400));
        return;
    }
    if (NeedsScale(request)) {
        phase_ = Phase::Queued;
        deadlineAt_ = Clock::time_point::max();  // a weighing waits its turn however long the queue
        switch (host_.Enqueue(shared_from_this(), std::move(request))) {
            case HandOver::Waits:
                Discard();  // notices a client that leaves meanwhile
                break;
            case HandOver::TakenAtOnce:
                // weighed now: no read waits with it, so it holds itself
                // until its reply or its close
                heldOpen_ = shared_from_this();
                break;
            case HandOver::Answered:
                break;
        }
        return;
    }
    ResponseInfo response;
    ServerEnviarPesoCommandGet(request, response, nullptr);
    Send(FormatReply(response));
}

void HttpConnection::Send(std::string reply) {
    if (phase_ != Phase::Reading && phase_ != Phase::Queued) return;
    phase_ = Phase::Writing;
    const auto self = shared_from_this();  // the write holds it from here
    heldOpen_.reset();
    reply_ = std::move(reply);
    // A reply fits the socket's empty send buffer: written at once, as a rule.
    error_code ec;
    const std::size_t written = socket_.write_some(asio::buffer(reply_), ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
        Close();
        return;
    }
    if (!ec && written == reply_.size()) {
        Finish();
        return;
    }
    asio::async_write(socket_, asio::buffer(reply_) + (ec ? 0 : written),
                      [self](const error_code& writeError, std::size_t) { self->OnWritten(writeError); });
}

void HttpConnection::OnWritten(const error_code& ec) {
    if (phase_ != Phase::Writing) return;
    if (ec) {
        Close();
    } else {
        Finish();
    }
}

bool HttpConnection::CloseRightAway() const { return clientClosed_ || (clientSendsNoMore_ && !socketMayHoldMore_); }

void HttpConnection::Finish() {
    // The reply is in the socket: a close sends it, then the end of stream.
    // Only unread bytes would turn the close into a reset that can destroy
    // the reply at the client before it is read.
    if (CloseRightAway()) {
        Close();
        return;
    }
    Linger();
}

void HttpConnection::Linger() {
    // The client may still be sending (a body never read, a half-closed
    // request): closing with unread bytes would reset the connection and
    // could destroy the reply before the client reads it. Close the sending
    // side and take what comes until the client closes.
    error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    if (ec || host_.Stopping()) {
        Close();
        return;
    }
    phase_ = Phase::Lingering;
    MoveDeadline(kLingerLimit);
    Discard();
}

void HttpConnection::Discard() {
    if (discarding_) return;  // the read already pending does the job
    discarding_ = true;
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = shared_from_this()](const error_code& ec, std::size_t bytes) {
                                self->discarding_ = false;
                                if (bytes > 0) self->socketMayHoldMore_ = true;  // the client sends past its request
                                switch (self->phase_) {
                                    case Phase::Queued:
                                        if (ec == asio::error::eof) {
                                            self->clientClosed_ = true;
                                            // the client closed only its sending side (or all of it:
                                            // the two look alike until the reply is written); it may
                                            // still read, so it keeps its place. Nothing more can come
                                            // to read, so no read holds the connection: it holds itself
                                            // until its reply or its close.
                                            self->heldOpen_ = self;
                                        } else if (ec) {
                                            // reset while waiting: nobody is left to answer
                                            self->gone_->store(true);
                                            self->Close();
                                        } else {
                                            self->Discard();
                                        }
                                        break;
                                    case Phase::Lingering:
                                        if (ec) {
                                            self->Close();
                                        } else {
                                            self->Discard();
                                        }
                                        break;
                                    case Phase::Writing:
                                        // the write finds out about a client that left; Linger reads on
                                        if (!ec) self->Discard();
                                        break;
                                    default:
                                        break;
                                }
                            });
}

void HttpConnection::Close() {
    if (phase_ == Phase::Closed) return;
    const auto released = std::move(heldOpen_);  // may be the last owner: goes at the end
    phase_ = Phase::Closed;
    gone_->store(true);  // a weighing still waiting for it is skipped
    host_.Registry().Remove(*this);
    error_code ignored;
    socket_.close(ignored);
    deadline_.cancel();
}

void HttpConnection::MoveDeadline(Clock::duration limit) {
    deadlineAt_ = Clock::now() + limit;
    // a wait that ends no later than the new deadline moves on when it ends
    if (!deadlineWaiting_ || deadline_.expiry() > deadlineAt_) WaitForDeadline(deadlineAt_);
}

void HttpConnection::WaitForDeadline(Clock::time_point at) {
    deadlineWaiting_ = true;
    deadline_.expires_at(at);  // ends a wait still pending, as cancelled
    deadline_.async_wait([self = shared_from_this()](const error_code& ec) {
        if (!ec) self->OnDeadline();
    });
}

void HttpConnection::OnDeadline() {
    // ended just before a newer wait began: that one holds the deadline
    if (deadline_.expiry() > Clock::now()) return;
    deadlineWaiting_ = false;
    if (phase_ == Phase::Closed || deadlineAt_ == Clock::time_point::max()) return;
    if (Clock::now() < deadlineAt_) {
        WaitForDeadline(deadlineAt_);  // the deadline moved meanwhile
        return;
    }
    Close();
}

}  // namespace qb::web
