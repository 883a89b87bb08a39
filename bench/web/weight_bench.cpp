// Load tool for the weight endpoint.
//   weight_bench serve MODEL PORTA TIMEOUT_MS WORKDIR
//       runs the endpoint on a free loopback port over the real weighing
//       service (activation and reading as the program does them),
//       prints "PORT n" and serves until its standard input closes.
//   weight_bench load PORT CLIENTS SECONDS
//       weight requests (Connection: close, one connection each) from CLIENTS
//       parallel clients for SECONDS; prints
//       "requests=.. rps=.. p50_ms=.. p99_ms=.. errors=..".
//   weight_bench count PORT CLIENTS REQUESTS
//       the same for a fixed number of requests.
//   weight_bench malformed PORT REQUESTS
//       malformed requests of mixed kinds, one connection each; prints
//       "requests=.. answered=.. errors=..".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/log.h"
#include "app/sessao.h"
#include "app/util.h"
#include "scale/balanca_modelo.h"
#include "scale/weighing_service.h"
#include "web/weight_server.h"

using namespace qb::web;
using Clock = std::chrono::steady_clock;

namespace {

int Serve(const std::string& model, const std::string& porta, int timeOutMs, std::string workDir) {
    if (workDir.back() != '/') workDir += '/';
    qb::TUtil::SetBalancaDirForTesting(workDir);
    qb::TLogTxt::SetBaseDirForTesting(workDir);
    qb::scale::ScaleParameters screen;
    const auto it = std::find(qb::scale::kModelNames.begin(), qb::scale::kModelNames.end(), model);
    if (it == qb::scale::kModelNames.end()) {
        std::cerr << "unknown model " << model << "\n";
        return 2;
    }
    screen.modelo = static_cast<int>(it - qb::scale::kModelNames.begin());
    screen.dataBits = "8";
    screen.baudRate = "9600";
    screen.porta = porta == "-" ? "" : porta;
    screen.timeOut = std::to_string(timeOutMs / 1000);
    qb::scale::WeighingService service;
    service.Publish(screen);
    WeightServer server(service, 0);
    server.StartServer();
    std::cout << "PORT " << server.BoundPort() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {}
    service.Stop();
    server.StopServer();
    return 0;
}

// One request on a connection of its own: the whole reply, or "" on failure.
std::string Exchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buf[2048];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

struct Totals {
    std::vector<double> latenciesMs;
    int errors = 0;
};

// CLIENTS threads send weight requests until `more` says stop.
template <class More>
Totals Run(int port, int clients, More more) {
    const std::string request = "GET /request-weight HTTP/1.1\r\nHost: 127.0.0.1:7473\r\nConnection: close\r\n\r\n";
    Totals totals;
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            Totals mine;
            mine.latenciesMs.reserve(1 << 16);
            while (more()) {
                const auto t0 = Clock::now();
                const std::string reply = Exchange(port, request);
                const auto t1 = Clock::now();
                if (reply.rfind("HTTP/1.1 200 ", 0) != 0 || reply.find("\"peso\"") == std::string::npos) ++mine.errors;
                mine.latenciesMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
            std::lock_guard g(lock);
            totals.latenciesMs.insert(totals.latenciesMs.end(), mine.latenciesMs.begin(), mine.latenciesMs.end());
            totals.errors += mine.errors;
        });
    }
    for (auto& t : threads) t.join();
    return totals;
}

int Report(Totals& totals, double seconds) {
    auto& l = totals.latenciesMs;
    std::sort(l.begin(), l.end());
    auto pct = [&](double p) { return l.empty() ? 0.0 : l[std::min(l.size() - 1, size_t(p * l.size()))]; };
    std::printf("requests=%zu rps=%.0f p50_ms=%.3f p99_ms=%.3f errors=%d\n", l.size(), l.size() / seconds, pct(0.5),
                pct(0.99), totals.errors);
    return totals.errors == 0 ? 0 : 1;
}

int LoadFor(int port, int clients, double seconds) {
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Totals totals = Run(port, clients, [&] { return Clock::now() < end; });
    return Report(totals, std::chrono::duration<double>(Clock::now() - start).count());
}

int LoadCount(int port, int clients, int requests) {
    std::atomic<int> left{requests};
    const auto start = Clock::now();
    Totals totals = Run(port, clients, [&] { return left.fetch_sub(1) > 0; });
    return Report(totals, std::chrono::duration<double>(Clock::now() - start).count());
}

// Requests no server should act on, of the kinds seen in the wild.
std::vector<std::string> MalformedKinds() {
    const std::string host = "Host: 127.0.0.1:7473\r\n";
    return {
        std::string("\x16\x03\x01\x02\x01\x01\x01\xfc\x03\x03", 10) + std::string(500, '\x01'),   // TLS hello
        "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n",                                                       // HTTP/2 preface
        "GET /request-weight\r\n" + host + "\r\n",                                                // no version
        "GET /request-weight HTTP/1.1\r\n" + host + "no colon\r\n\r\n",                           // bad header line
        "GET /request-weight HTTP/1.1\r\n" + host + "X: " + std::string(9000, 'a') + "\r\n\r\n",  // head over 8 KiB
        "POST / HTTP/1.1\r\n" + host + "Content-Length: 1000000000\r\n\r\n",                      // body too large
        "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",                // bad chunk
        "GET /request-weight HTTP/1.1\r\nHost: evil.example\r\n\r\n",                             // other host
        "GET /request-weight HTTP/1.1\r\n" + host,                                                // cut short
        "POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
    };
}

int Malformed(int port, int requests) {
    const auto kinds = MalformedKinds();
    int answered = 0;
    int errors = 0;
    for (int i = 0; i < requests; ++i) {
        const std::string& request = kinds[i % kinds.size()];
        // A cut-short head is not answered: its connection is closed by the client.
        const bool expectReply = request.find("\r\n\r\n") != std::string::npos || request[0] == '\x16';
        if (!expectReply) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                ++errors;
            else
                send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            close(fd);
            continue;
        }
        const std::string reply = Exchange(port, request);
        if (reply.rfind("HTTP/1.1 4", 0) == 0)
            ++answered;
        else
            ++errors;
    }
    std::printf("requests=%d answered=%d errors=%d\n", requests, answered, errors);
    return errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    auto n = [&](size_t i) { return std::atoi(a[i].c_str()); };
    if (a.size() == 5 && a[0] == "serve") return Serve(a[1], a[2], n(3), a[4]);
    if (a.size() == 4 && a[0] == "load") return LoadFor(n(1), n(2), std::atof(a[3].c_str()));
    if (a.size() == 4 && a[0] == "count") return LoadCount(n(1), n(2), n(3));
    if (a.size() == 3 && a[0] == "malformed") return Malformed(n(1), n(2));
    std::cerr << "usage: weight_bench serve MODEL PORTA TIMEOUT_MS WORKDIR | load PORT CLIENTS SECONDS |"
                 " count PORT CLIENTS REQUESTS | malformed PORT REQUESTS\n";
    return 2;
}
