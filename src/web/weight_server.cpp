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

#include "app/log.h"
#include "scale/weighing_service.h"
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
// A refused Host, and a full queue of weighings, are logged at most this often.
constexpr std::chrono::minutes kHostLogInterval{1};
constexpr std::chrono::minutes kQueueLogInterval{1};
// Longest wait at stop for the replies being written.
constexpr std::chrono::seconds kStopGrace{3};

// The reply to a weighing, made on the scale's worker.
std::string AnswerWeighing(const TRequestInfo& request, scale::TWeighingService& service,
                           const TStoreIdRule& storeIdRule) noexcept {
    try {
        TResponseInfo response;
        ServerEnviarPesoCommandGet(request, response, [&service] { return PesarParaRequisicao(service); },
                                   storeIdRule);
        return FormatReply(response);
    } catch (const std::exception& e) {
        TLogTxt::Log(std::string("quembaBalanca - IdHTTPServer1CommandGet: ") + e.what(), lmApplicationError);
        return FormatReply(RespostaSemBalanca());
    } catch (...) {
        return FormatReply(RespostaSemBalanca());
    }
}

// How the scale's worker hands a reply back to the I/O thread. The worker may
// still hold a job when the server has gone: the link then drops the reply.
class TIoLink {
public:
    explicit TIoLink(asio::io_context& io) : io_(&io) {}
    void Post(std::weak_ptr<THttpConnection> connection, std::string reply) {
        std::lock_guard lock(lock_);
        if (io_ == nullptr) return;
        asio::post(*io_, [connection = std::move(connection), reply = std::move(reply)]() mutable {
            if (auto open = connection.lock()) open->Send(std::move(reply));
        });
    }
    void Cut() {
        std::lock_guard lock(lock_);
        io_ = nullptr;
    }

private:
    std::mutex lock_;
    asio::io_context* io_;
};

}  // namespace

// A started server: the I/O thread that accepts and parses, the scale worker
// and the connections. Everything but Start, Stop and the worker's jobs runs
// on the I/O thread.
class TRunningServer final : public TConnectionHost {
public:
    TRunningServer(scale::TWeighingService& service, int port, TStoreIdRule storeIdRule)
        : service_(service), storeIdRule_(std::make_shared<const TStoreIdRule>(std::move(storeIdRule))) {
        for (tcp::acceptor& acceptor : ListenOnLoopback(io_, port))
            listeners_.push_back(std::make_unique<Listener>(std::move(acceptor)));
        boundPort_ = listeners_.front()->acceptor.local_endpoint().port();
        for (auto& listener : listeners_) Accept(*listener);
        ioThread_ = std::thread([this] { RunIo(); });
    }

    ~TRunningServer() override { link_->Cut(); }

    // Stops listening and closes the connections not being answered; the
    // replies already handed over are written (for up to kStopGrace).
    void Stop() {
        asio::post(io_, [this] {
            stopping_ = true;
            for (auto& listener : listeners_) {
                error_code ignored;
                listener->acceptor.close(ignored);
                listener->retry.cancel();
            }
            registry_.CloseUnanswered();
        });
        work_.reset();
        if (ioDone_.wait_for(kStopGrace) != std::future_status::ready) io_.stop();
        ioThread_.join();
        link_->Cut();
    }

    int BoundPort() const override { return boundPort_; }
    bool Stopping() const override { return stopping_; }
    TConnectionRegistry& Registry() override { return registry_; }

    void Enqueue(const std::shared_ptr<THttpConnection>& connection, TRequestInfo request) override {
        std::weak_ptr<THttpConnection> weak = connection;
        auto request_ = std::make_shared<const TRequestInfo>(std::move(request));
        scale::TScaleJob job;
        // nothing of the server itself: the job may outlive it
        job.run = [&service = service_, rule = storeIdRule_, link = link_, weak, request_] {
            link->Post(weak, AnswerWeighing(*request_, service, *rule));
        };
        job.dropped = [link = link_, weak] { link->Post(weak, FormatReply(RespostaSemBalanca())); };
        job.gone = [gone = connection->Gone()] { return gone->load(); };
        const scale::TAdmission admission = service_.SubmitWeighing(std::move(job));
        if (admission == scale::TAdmission::Queued) return;
        // refused: the POS gets the communication-error code at once
        if (admission == scale::TAdmission::QueueFull) QueueFull();
        connection->Send(FormatReply(RespostaSemBalanca()));
    }

    void HostRefused(std::string_view host) override {
        const auto now = std::chrono::steady_clock::now();
        if (lastHostLog_ && now - *lastHostLog_ < kHostLogInterval) return;
        lastHostLog_ = now;
        TLogTxt::Log("quembaBalanca - Requisição recusada: Host não permitido: " + HostForLog(host),
                     lmApplicationMessage);
    }

private:
    void QueueFull() {
        const auto now = std::chrono::steady_clock::now();
        if (lastQueueLog_ && now - *lastQueueLog_ < kQueueLogInterval) return;
        lastQueueLog_ = now;
        TLogTxt::Log("quembaBalanca - Fila de pesagens cheia (" +
                         std::to_string(scale::TWeighingService::kMaxWaitingWeighings) +
                         " pedidos aguardando): pedido respondido com -9",
                     lmApplicationMessage);
    }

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

    scale::TWeighingService& service_;
    const std::shared_ptr<const TStoreIdRule> storeIdRule_;
    // Declared before the I/O context: connections destroyed with its pending
    // work still leave the registry.
    TConnectionRegistry registry_;
    asio::io_context io_{1};
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::vector<std::unique_ptr<Listener>> listeners_;
    int boundPort_ = 0;
    bool stopping_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastHostLog_;
    std::optional<std::chrono::steady_clock::time_point> lastQueueLog_;
    std::shared_ptr<TIoLink> link_ = std::make_shared<TIoLink>(io_);
    std::promise<void> ioDoneSignal_;
    std::future<void> ioDone_ = ioDoneSignal_.get_future();
    std::thread ioThread_;
};

struct TWeightServer::State {
    scale::TWeighingService& service;
    int port;
    TStoreIdRule storeIdRule;
    mutable std::mutex lock;  // start and stop
    std::unique_ptr<TRunningServer> running;

    State(scale::TWeighingService& s, int p, TStoreIdRule r) : service(s), port(p), storeIdRule(std::move(r)) {}
};

TWeightServer::TWeightServer(scale::TWeighingService& service, int port, TStoreIdRule storeIdRule)
    : d(std::make_unique<State>(service, port, std::move(storeIdRule))) {}

TWeightServer::~TWeightServer() { StopServer(); }

void TWeightServer::StartServer() {
    std::lock_guard guard(d->lock);
    if (d->running) return;
    d->running = std::make_unique<TRunningServer>(d->service, d->port, d->storeIdRule);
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
