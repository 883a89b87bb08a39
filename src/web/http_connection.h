#pragma once
// One client connection of the endpoint, from accept to close. Everything
// here runs on the server's I/O thread; only a weighing is handed to the
// scale worker, whose reply comes back to Send on the I/O thread.
//
// Limits: a connection may stay idle (no byte yet) for kIdleLimit; from its
// first byte the whole request head, and the body when one is read, must
// arrive within kRequestLimit, however slowly the bytes trickle in; a body
// is read up to kMaxBody (413 beyond). While its weighing waits, a read stays
// pending: a client that resets the connection is gone, and its weighing is
// skipped; one that closes its sending side (end of stream) still gets the
// reply. A weighing the idle worker takes at once keeps no read pending: its
// client's leaving shows when the reply is written. After the reply the
// connection closes its sending side and takes what the client still sends
// for up to kLingerLimit, so that the client reads the reply before the
// close; it closes at once only when nothing more can come (CloseRightAway).
//
// The socket is non-blocking from the start: the first read and the reply's
// write are tried at once and wait for the socket only when it is not ready. At most kMaxConnections are open
// at once, whatever their phase; beyond it the oldest one that is not being
// answered closes, or the newest when all the others are being answered.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "web/discard_body.h"
#include "web/weight_request.h"

namespace qb::web {

inline constexpr std::chrono::seconds kIdleLimit{30};
inline constexpr std::chrono::seconds kRequestLimit{2};
inline constexpr std::chrono::seconds kLingerLimit{1};
inline constexpr std::size_t kMaxHead = 8 * 1024;
inline constexpr std::size_t kMaxBody = 64 * 1024;
// Open connections at one time: well under a process's usual 1024 descriptors.
inline constexpr std::size_t kMaxConnections = 256;

class HttpConnection;

// The open connections of a server, oldest first (I/O thread only).
class ConnectionRegistry {
public:
    using List = std::list<HttpConnection*>;

    // Beyond kMaxConnections the oldest connection that is not being
    // answered closes; when every other one is, the one added closes.
    void Add(HttpConnection& connection);
    void Remove(HttpConnection& connection);
    // Closes every connection whose request is not being answered.
    void CloseUnanswered();
    // Closes every connection (once nothing runs on the I/O thread).
    void CloseAll();
    std::size_t Count() const { return all_.size(); }

private:
    List all_;
};

// What became of a weighing handed to the server.
enum class HandOver {
    Waits,        // queued behind other work: its client may leave meanwhile
    TakenAtOnce,  // the idle worker weighs it now
    Answered,     // refused and answered already (the program ends)
};

// What a connection needs from its server.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    virtual int BoundPort() const = 0;
    virtual bool Stopping() const = 0;
    virtual ConnectionRegistry& Registry() = 0;
    // Queues a weighing; its reply reaches connection->Send on the I/O thread,
    // or the connection is answered at once when the weighing is refused.
    virtual HandOver Enqueue(const std::shared_ptr<HttpConnection>& connection, RequestInfo request) = 0;
    // A request with a Host that is not ours was refused.
    virtual void HostRefused(std::string_view host) = 0;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(boost::asio::ip::tcp::socket socket, ConnectionHost& host);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void Start();
    // Writes the reply, then closes gracefully (ignored once closed).
    void Send(std::string reply);
    // Closes at once.
    void Close();
    // Being answered: its weighing is queued or running, or the reply is being written.
    bool Answering() const { return phase_ == Phase::Queued || phase_ == Phase::Writing; }
    // Set on the I/O thread when the client resets while its weighing waits;
    // read by the scale's worker.
    const std::shared_ptr<std::atomic<bool>>& Gone() const { return gone_; }

private:
    enum class Phase { Reading, Queued, Writing, Lingering, Closed };
    friend class ConnectionRegistry;

    void Read();
    void OnRead(const boost::system::error_code& ec, std::size_t bytes);
    // What the last read left: whether the socket may hold more bytes.
    void NoteRead(std::size_t bytes, std::size_t asked);
    void Parse();
    bool OnHead();  // false when the reply has already been decided
    void OnRequest();
    void OnWritten(const boost::system::error_code& ec);
    // After the reply: close now when nothing more can come from the client,
    // else linger.
    void Finish();
    // The client can send nothing more: it said "Connection: close", sent no
    // body, and every byte it sent was read, the last read leaving the socket
    // empty; or it has closed its side.
    bool CloseRightAway() const;
    void Linger();
    // Queued, Writing and Lingering: one read pending that throws away what
    // the client sends and notices when it leaves.
    void Discard();
    // One deadline per connection: phases move deadlineAt_; the timer is
    // set again only when the deadline comes before the wait pending.
    void MoveDeadline(std::chrono::steady_clock::duration limit);
    void WaitForDeadline(std::chrono::steady_clock::time_point at);
    void OnDeadline();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer deadline_;
    std::chrono::steady_clock::time_point deadlineAt_;  // max(): none
    bool deadlineWaiting_ = false;
    ConnectionHost& host_;
    boost::beast::flat_buffer buffer_;
    boost::beast::http::request_parser<DiscardBody> parser_;
    std::string reply_;
    Phase phase_ = Phase::Reading;
    bool firstByte_ = false;
    bool headDone_ = false;
    bool discarding_ = false;
    bool socketMayHoldMore_ = false;  // the last read filled its buffer, or bytes came after the request
    bool clientSendsNoMore_ = false;  // a complete request after which the client may send nothing
    bool clientClosed_ = false;       // end of stream seen
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
    // Itself, while it waits for its reply with no read pending (the client
    // half-closed): released by Send or Close.
    std::shared_ptr<HttpConnection> heldOpen_;
    ConnectionRegistry::List::iterator allAt_;
    bool registered_ = false;
};

}  // namespace qb::web
