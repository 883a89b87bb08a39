#include "web/weight_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/job_queue.h"
#include "app/log.h"
#include "web/host_rule.h"
#include "web/http_connection.h"
#include "web/http_reply.h"
#include "web/loopback_binding.h"

namespace qb::web {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// An accept that fails for want of resources (file descriptors, memory) is
// tried again after this pause instead of at once in a loop.
constexpr std::chrono::milliseconds kAcceptRetry{100};
// A refused Host is logged at most this often.
constexpr std::chrono::minutes kHostLogInterval{1};
// Longest wait at stop for the replies being written.
constexpr std::chrono::seconds kStopGrace{3};

// The reply to a weighing, made on the scale worker.
std::string AnswerWeighing(const TRequestInfo& request, IScaleAccess& scale) noexcept {
    try {
        TResponseInfo response;
        ServerEnviarPesoCommandGet(request, response, scale);
        return FormatReply(response);
    } catch (const std::exception& e) {
        return Latin1TextReply(500, e.what());
    } catch (...) {
        return StatusOnlyReply(500);
    }
}

}  // namespace

// A started server: the I/O thread that accepts and parses, the scale worker
// and the connections. Everything but Start, Stop and the worker's jobs runs
// on the I/O thread.
class TRunningServer final : public TConnectionHost {
public:
    TRunningServer(IScaleAccess& scale, int port) : scale_(scale) {
        for (tcp::acceptor& acceptor : ListenOnLoopback(io_, port))
            listeners_.push_back(std::make_unique<Listener>(std::move(acceptor)));
        boundPort_ = listeners_.front()->acceptor.local_endpoint().port();
        for (auto& listener : listeners_) Accept(*listener);
        ioThread_ = std::thread([this] { RunIo(); });
    }

    // Stops listening and closes the connections still reading; the weighing
    // in hand finishes and its reply is written; queued ones are dropped.
    void Stop() {
        worker_.StopTaking();
        asio::post(io_, [this] {
            stopping_ = true;
            for (auto& listener : listeners_) {
                error_code ignored;
                listener->acceptor.close(ignored);
                listener->retry.cancel();
            }
            registry_.CloseUnanswered();
        });
        // Connections of dropped jobs close on the I/O thread, like all others.
        asio::post(io_, [dropped = worker_.Stop()]() mutable { dropped.clear(); });
        work_.reset();
        if (ioDone_.wait_for(kStopGrace) != std::future_status::ready) io_.stop();
        ioThread_.join();
    }

    int BoundPort() const override { return boundPort_; }
    bool Stopping() const override { return stopping_; }
    IScaleAccess& Scale() override { return scale_; }
    TConnectionRegistry& Registry() override { return registry_; }

    void Enqueue(std::shared_ptr<THttpConnection> connection, TRequestInfo request) override {
        worker_.Submit([this, connection = std::move(connection), request = std::move(request)]() mutable {
            std::string reply = AnswerWeighing(request, scale_);
            asio::post(io_, [connection = std::move(connection), reply = std::move(reply)]() mutable {
                connection->Send(std::move(reply));
            });
        });
    }

    void HostRefused(std::string_view host) override {
        const auto now = std::chrono::steady_clock::now();
        if (lastHostLog_ && now - *lastHostLog_ < kHostLogInterval) return;
        lastHostLog_ = now;
        TLogTxt::Log("quembaBalanca - Requisição recusada: Host não permitido: " + HostForLog(host),
                     lmApplicationMessage);
    }

private:
    struct Listener {
        explicit Listener(tcp::acceptor a) : acceptor(std::move(a)), retry(acceptor.get_executor()) {}
        tcp::acceptor acceptor;
        asio::steady_timer retry;
    };

    void Accept(Listener& listener) {
        listener.acceptor.async_accept([this, &listener](const error_code& ec, tcp::socket socket) {
            if (stopping_ || ec == asio::error::operation_aborted) return;
            if (ec && ec != asio::error::connection_aborted) {
                listener.retry.expires_after(kAcceptRetry);
                listener.retry.async_wait([this, &listener](const error_code& waited) {
                    if (!waited && !stopping_) Accept(listener);
                });
                return;
            }
            // A client that gave up before the accept (connection_aborted) leaves nothing to serve.
            if (!ec) std::make_shared<THttpConnection>(std::move(socket), *this)->Start();
            Accept(listener);
        });
    }

    void RunIo() {
        for (;;) {
            try {
                io_.run();
                break;
            } catch (const std::exception& e) {
                TLogTxt::Log(std::string("quembaBalanca - servidor HTTP: ") + e.what(), lmApplicationError);
            }
        }
        ioDoneSignal_.set_value();
    }

    IScaleAccess& scale_;
    // Declared before the I/O context: connections destroyed with its pending
    // work still leave the registry.
    TConnectionRegistry registry_;
    asio::io_context io_{1};
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::vector<std::unique_ptr<Listener>> listeners_;
    int boundPort_ = 0;
    bool stopping_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastHostLog_;
    TJobQueue worker_{"quembaBalanca - IdHTTPServer1CommandGet: "};
    std::promise<void> ioDoneSignal_;
    std::future<void> ioDone_ = ioDoneSignal_.get_future();
    std::thread ioThread_;
};

struct TWeightServer::State {
    IScaleAccess& scale;
    int port;
    mutable std::mutex lock;  // start and stop
    std::unique_ptr<TRunningServer> running;

    State(IScaleAccess& s, int p) : scale(s), port(p) {}
};

TWeightServer::TWeightServer(IScaleAccess& scale, int port) : d(std::make_unique<State>(scale, port)) {}

TWeightServer::~TWeightServer() { StopServer(); }

void TWeightServer::StartServer() {
    std::lock_guard guard(d->lock);
    if (d->running) return;
    d->running = std::make_unique<TRunningServer>(d->scale, d->port);
}

void TWeightServer::StopServer() {
    std::lock_guard guard(d->lock);
    if (!d->running) return;
    d->running->Stop();
    d->running.reset();
}

bool TWeightServer::Active() const {
    std::lock_guard guard(d->lock);
    return d->running != nullptr;
}

int TWeightServer::BoundPort() const {
    std::lock_guard guard(d->lock);
    return d->running ? d->running->BoundPort() : 0;
}

}  // namespace qb::web
