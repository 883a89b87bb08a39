#include "web/weight_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <future>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/log.h"
#include "scale/weighing_service.h"
#include "web/host_rule.h"
#include "web/http_connection.h"
#include "web/http_reply.h"
#include "web/loopback_binding.h"
#include "web/reply_batch.h"
#include "web/store_id_keeper.h"

namespace qb::web {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// An accept that fails for want of resources (file descriptors, memory) is
// tried again after this pause instead of at once in a loop.
constexpr std::chrono::milliseconds kAcceptRetry{100};
// Longest wait at stop for the replies being written.
constexpr std::chrono::seconds kStopGrace{3};

// The reply to a weighing, made on the scale's worker with the reading the
// request shared.
std::string AnswerWeighing(const RequestInfo& request, double peso, StoreIdKeeper& storeIds) noexcept {
    try {
        ResponseInfo response;
        ServerEnviarPesoCommandGet(
            request, response, [peso] { return peso; }, &storeIds);
        return FormatReply(response);
    } catch (const std::exception& e) {
        TLogTxt::Log(std::string("quembaBalanca - IdHTTPServer1CommandGet: ") + e.what(), lmApplicationError);
        return FormatReply(RespostaSemBalanca());
    } catch (...) {
        return FormatReply(RespostaSemBalanca());
    }
}

}  // namespace

// A started server: the I/O thread that accepts and parses, the scale worker
// and the connections. Everything but Start, Stop and the worker's jobs runs
// on the I/O thread.
class RunningServer final : public ConnectionHost {
public:
    RunningServer(scale::WeighingService& service, int port, StoreIdRule storeIdRule)
        : service_(service), storeIds_(std::make_shared<StoreIdKeeper>(std::move(storeIdRule))) {
        for (tcp::acceptor& acceptor : ListenOnLoopback(io_, port))
            listeners_.push_back(std::make_unique<Listener>(std::move(acceptor)));
        boundPort_ = listeners_.front()->acceptor.local_endpoint().port();
        for (auto& listener : listeners_) Accept(*listener);
        ioThread_ = std::thread([this] { RunIo(); });
    }

    ~RunningServer() override { replies_->Cut(); }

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
        replies_->Cut();
        // the I/O thread has ended: what is still open (a reply cut off by
        // the grace) closes here
        registry_.CloseAll();
    }

    int BoundPort() const override { return boundPort_; }
    bool Stopping() const override { return stopping_; }
    ConnectionRegistry& Registry() override { return registry_; }

    HandOver Enqueue(const std::shared_ptr<HttpConnection>& connection, RequestInfo request) override {
        std::weak_ptr<HttpConnection> weak = connection;
        auto asked = std::make_shared<const RequestInfo>(std::move(request));
        scale::WeighingRequest weighing;
        // nothing of the server itself: the request may outlive it
        weighing.weigh = [&service = service_] { return PesarParaRequisicao(service); };
        weighing.answer = [storeIds = storeIds_, replies = replies_.get(), weak, asked](double peso) {
            replies->Add(weak, AnswerWeighing(*asked, peso, *storeIds));
        };
        weighing.dropped = [replies = replies_.get(), weak] { replies->Add(weak, FormatReply(RespostaSemBalanca())); };
        weighing.gone = [gone = connection->Gone()] { return gone->load(); };
        weighing.batch = replies_;  // holds the batch for the answer and the dropped call
        switch (service_.SubmitWeighing(std::move(weighing))) {
            case scale::Admission::Queued:
                return HandOver::Waits;
            case scale::Admission::AtOnce:
                return HandOver::TakenAtOnce;
            case scale::Admission::Ending:
                break;
        }
        // the program is ending: the POS gets the communication-error code at once
        connection->Send(FormatReply(RespostaSemBalanca()));
        return HandOver::Answered;
    }

    void HostRefused(std::string_view host) override {
        std::uint64_t heldBack = 0;
        if (!hostRefusals_.Pass(heldBack)) return;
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
            if (!ec) std::make_shared<HttpConnection>(std::move(socket), *this)->Start();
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

    scale::WeighingService& service_;
    const std::shared_ptr<StoreIdKeeper> storeIds_;
    // Declared before the I/O context: connections destroyed with its pending
    // work still leave the registry.
    ConnectionRegistry registry_;
    asio::io_context io_{1};
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::vector<std::unique_ptr<Listener>> listeners_;
    int boundPort_ = 0;
    bool stopping_ = false;
    EventThrottle hostRefusals_;
    std::shared_ptr<ReplyBatch> replies_ = std::make_shared<ReplyBatch>(io_);
    std::promise<void> ioDoneSignal_;
    std::future<void> ioDone_ = ioDoneSignal_.get_future();
    std::thread ioThread_;
};

struct WeightServer::State {
    scale::WeighingService& service;
    int port;
    StoreIdRule storeIdRule;
    mutable std::mutex lock;  // start and stop
    std::unique_ptr<RunningServer> running;

    State(scale::WeighingService& s, int p, StoreIdRule r) : service(s), port(p), storeIdRule(std::move(r)) {}
};

WeightServer::WeightServer(scale::WeighingService& service, int port, StoreIdRule storeIdRule)
    : state_(std::make_unique<State>(service, port, std::move(storeIdRule))) {}

WeightServer::~WeightServer() { StopServer(); }

void WeightServer::StartServer() {
    std::lock_guard guard(state_->lock);
    if (state_->running) return;
    state_->running = std::make_unique<RunningServer>(state_->service, state_->port, state_->storeIdRule);
}

void WeightServer::StopServer() {
    std::lock_guard guard(state_->lock);
    if (!state_->running) return;
    state_->running->Stop();
    state_->running.reset();
}

bool WeightServer::Active() const {
    std::lock_guard guard(state_->lock);
    return state_->running != nullptr;
}

int WeightServer::BoundPort() const {
    std::lock_guard guard(state_->lock);
    return state_->running ? state_->running->BoundPort() : 0;
}

}  // namespace qb::web
