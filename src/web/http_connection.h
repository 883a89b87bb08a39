#pragma once
// One client connection of the endpoint, from accept to close. Everything
// here runs on the server's I/O thread; only a weighing is handed to the
// scale worker, whose reply comes back to Send on the I/O thread.
//
// Limits: a connection may stay idle (no byte yet) for kIdleLimit; from its
// first byte the whole request head, and the body when one is read, must
// arrive within kRequestLimit, however slowly the bytes trickle in; a body
// is read up to kMaxBody (413 beyond). After the reply the connection closes
// its sending side and takes what the client still sends for up to
// kLingerLimit, so that the client reads the reply before the close.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "web/discard_body.h"
#include "web/scale_access.h"
#include "web/weight_request.h"

namespace qb::web {

inline constexpr std::chrono::seconds kIdleLimit{30};
inline constexpr std::chrono::seconds kRequestLimit{2};
inline constexpr std::chrono::seconds kLingerLimit{1};
inline constexpr std::size_t kMaxHead = 8 * 1024;
inline constexpr std::size_t kMaxBody = 64 * 1024;
// Connections still waiting for their request; beyond it the oldest close.
inline constexpr std::size_t kMaxWaitingConnections = 256;

class THttpConnection;

// The open connections of a server, oldest first (I/O thread only).
class TConnectionRegistry {
public:
    using List = std::list<THttpConnection*>;

    // A new connection waits for its request; the oldest waiting one closes
    // when there are more than kMaxWaitingConnections.
    void Add(THttpConnection& connection);
    void StopWaiting(THttpConnection& connection);
    void Remove(THttpConnection& connection);
    // Closes every connection whose request is not being answered.
    void CloseUnanswered();
    std::size_t WaitingCount() const { return waiting_.size(); }

private:
    List all_;
    List waiting_;
};

// What a connection needs from its server.
class TConnectionHost {
public:
    virtual ~TConnectionHost() = default;
    virtual int BoundPort() const = 0;
    virtual bool Stopping() const = 0;
    virtual IScaleAccess& Scale() = 0;
    virtual TConnectionRegistry& Registry() = 0;
    // Queues a weighing; its reply reaches connection->Send on the I/O thread.
    virtual void Enqueue(std::shared_ptr<THttpConnection> connection, TRequestInfo request) = 0;
    // A request with a Host that is not ours was refused.
    virtual void HostRefused(std::string_view host) = 0;
};

class THttpConnection : public std::enable_shared_from_this<THttpConnection> {
public:
    THttpConnection(boost::asio::ip::tcp::socket socket, TConnectionHost& host);
    ~THttpConnection();
    THttpConnection(const THttpConnection&) = delete;
    THttpConnection& operator=(const THttpConnection&) = delete;

    void Start();
    // Writes the reply, then closes gracefully (ignored once closed).
    void Send(std::string reply);
    // Closes at once.
    void Close();
    // Being answered: its weighing is queued or running, or the reply is being written.
    bool Answering() const { return phase_ == Phase::Queued || phase_ == Phase::Writing; }

private:
    enum class Phase { Reading, Queued, Writing, Lingering, Closed };
    friend class TConnectionRegistry;

    void Read();
    void OnRead(const boost::system::error_code& ec, std::size_t bytes);
    void Parse();
    bool OnHead();  // false when the reply has already been decided
    void OnRequest();
    void Linger();
    void Drain();
    void ArmDeadline(std::chrono::steady_clock::duration limit);
    void OnDeadline();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer deadline_;
    TConnectionHost& host_;
    boost::beast::flat_buffer buffer_;
    boost::beast::http::request_parser<DiscardBody> parser_;
    std::string reply_;
    Phase phase_ = Phase::Reading;
    bool firstByte_ = false;
    bool headDone_ = false;
    TConnectionRegistry::List::iterator allAt_;
    bool registered_ = false;
    TConnectionRegistry::List::iterator waitingAt_;
    bool waiting_ = false;
};

}  // namespace qb::web
