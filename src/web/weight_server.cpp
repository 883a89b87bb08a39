#include "web/weight_server.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/errors.h"
#include "app/log.h"
#include "web/weight_request.h"

namespace qb::web {

namespace {

// Requests wait their turn on the scale, each on its own worker; a few more
// workers than browsers usually open keeps a queue from forming in practice.
constexpr size_t kWorkerThreads = 8;

// Only the POS browser on this computer is a peer: any other machine on the
// shop's network could otherwise read the scale and change the store id.
constexpr const char* kIPv4Loopback = "127.0.0.1";
constexpr const char* kIPv6Loopback = "::1";

struct Listener {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
};

}  // namespace

struct TWeightServer::State {
    IScaleAccess& scale;
    int port;
    mutable std::mutex lock;  // start and stop
    std::vector<Listener> listeners;
    int boundPort = 0;

    State(IScaleAccess& s, int p) : scale(s), port(p) {}

    std::unique_ptr<httplib::Server> NewServer() {
        auto server = std::make_unique<httplib::Server>();
        server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
        // One request per connection: the connection closes after the reply.
        server->set_keep_alive_max_count(1);
        // The library's default also sets SO_REUSEPORT, which lets a second
        // program bind 7473 beside us and take part of the requests. Reusing
        // an address in TIME_WAIT is all a restart needs.
        server->set_socket_options([](socket_t sock) {
            int yes = 1;
#ifdef _WIN32
            // Windows' SO_REUSEADDR would let another socket steal the port.
            setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
#endif
        });

        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            ServerEnviarPesoCommandGet(req, res, scale);
        };
        // The handler's methods (HEAD reaches the GET route).
        server->Get(".*", handler);
        server->Post(".*", handler);
        // The other methods the library knows: an empty 200, no headers.
        auto empty = [](const httplib::Request&, httplib::Response& res) { res.status = 200; };
        server->Options(".*", empty);
        server->Put(".*", empty);
        server->Delete(".*", empty);
        server->Patch(".*", empty);
        // TRACE and CONNECT have no route of their own in the library.
        server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            if (req.method != "TRACE" && req.method != "CONNECT") return httplib::Server::HandlerResponse::Unhandled;
            res.status = 200;
            return httplib::Server::HandlerResponse::Handled;
        });
        return server;
    }

    // Binds one loopback address; the port actually bound, or 0 on failure
    // (errno tells why when the system said so).
    static int Bind(httplib::Server& server, const char* host, int port) {
        errno = 0;
        if (port == 0) {
            const int bound = server.bind_to_any_port(host);
            return bound > 0 ? bound : 0;
        }
        return server.bind_to_port(host, port) ? port : 0;
    }

    void Listen(std::unique_ptr<httplib::Server> server) {
        Listener listener;
        listener.server = std::move(server);
        httplib::Server* raw = listener.server.get();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        listener.thread = std::thread([raw, ended] {
            if (!raw->listen_after_bind()) {
                TLogTxt::Log("quembaBalanca - o servidor HTTP parou de aceitar conexões", lmApplicationError);
            }
            *ended = true;
        });
        // stop() only works once the server runs: wait for it, so that a
        // StopServer right after StartServer cannot miss it.
        while (!raw->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        listeners.push_back(std::move(listener));
    }

    void StopAll() {
        for (auto& l : listeners) l.server->stop();
        // listen ends after its workers have finished their requests.
        for (auto& l : listeners) {
            if (l.thread.joinable()) l.thread.join();
        }
        listeners.clear();
        boundPort = 0;
    }
};

TWeightServer::TWeightServer(IScaleAccess& scale, int port) : d(std::make_unique<State>(scale, port)) {}

TWeightServer::~TWeightServer() { StopServer(); }

void TWeightServer::StartServer() {
    std::lock_guard guard(d->lock);
    if (!d->listeners.empty()) return;

    auto v4 = d->NewServer();
    const int port = State::Bind(*v4, kIPv4Loopback, d->port);
    if (port == 0) {
        std::string message = "Não foi possível abrir a porta " + std::to_string(d->port) + " do servidor HTTP";
        if (errno != 0) message += std::string(": ") + std::strerror(errno);
        throw Error(message);
    }
    d->boundPort = port;
    d->Listen(std::move(v4));

    // Browsers may try "localhost" as ::1 first; the IPv6 loopback is a bonus
    // where the system has one.
    auto v6 = d->NewServer();
    if (State::Bind(*v6, kIPv6Loopback, port) != 0) {
        d->Listen(std::move(v6));
    } else {
        TLogTxt::Log("quembaBalanca - Porta " + std::to_string(port) + " indisponível em ::1; servindo só em 127.0.0.1",
                     lmApplicationMessage);
    }
}

void TWeightServer::StopServer() {
    std::lock_guard guard(d->lock);
    d->StopAll();
}

bool TWeightServer::Active() const {
    std::lock_guard guard(d->lock);
    return !d->listeners.empty();
}

int TWeightServer::BoundPort() const {
    std::lock_guard guard(d->lock);
    return d->boundPort;
}

}  // namespace qb::web
