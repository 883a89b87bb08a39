// Load tool for the weight endpoint.
//   weight_bench serve MODEL PORTA TIMEOUT_MS WORKDIR
//       runs the endpoint on a free loopback port over a real TBalanca,
//       prints "PORT n" and serves until its standard input closes.
//   weight_bench load PORT CLIENTS REQUESTS
//       sends REQUESTS weight requests from CLIENTS parallel connections and
//       prints "median_ms=.. p99_ms=.. rps=.. errors=..".
#include <algorithm>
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
#include "balanca_access.h"
#include "raw_http.h"
#include "scale/balanca_modelo.h"
#include "web/weight_server.h"

using namespace qb::web;
using namespace qb::web::testing;

namespace {

int Serve(const std::string& model, const std::string& porta, int timeOutMs, std::string workDir) {
    if (workDir.back() != '/') workDir += '/';
    qb::TUtil::SetBalancaDirForTesting(workDir);
    qb::TLogTxt::SetBaseDirForTesting(workDir);
    ScaleScreen screen;
    const auto it = std::find(qb::scale::kModelNames.begin(), qb::scale::kModelNames.end(), model);
    if (it == qb::scale::kModelNames.end()) {
        std::cerr << "unknown model " << model << "\n";
        return 2;
    }
    screen.modelo = static_cast<qb::scale::TBalancaModelo>(it - qb::scale::kModelNames.begin());
    screen.porta = porta == "-" ? "" : porta;
    screen.timeOutMs = timeOutMs;
    BalancaAccess access(screen);
    TWeightServer server(access, 0);
    server.StartServer();
    std::cout << "PORT " << server.BoundPort() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    server.StopServer();
    return 0;
}

int Load(int port, int clients, int requests) {
    std::vector<double> latencies;
    std::mutex lock;
    int errors = 0;
    const std::string bytes = RequestBytes("GET", "/request-weight");
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        const int mine = requests / clients + (c < requests % clients ? 1 : 0);
        threads.emplace_back([&, mine] {
            std::vector<double> local;
            int localErrors = 0;
            for (int i = 0; i < mine; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                const RawReply r = SendRaw("127.0.0.1", port, bytes);
                const auto t1 = std::chrono::steady_clock::now();
                if (r.status != 200 || r.body.find("\"peso\"") == std::string::npos) ++localErrors;
                local.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
            std::lock_guard g(lock);
            latencies.insert(latencies.end(), local.begin(), local.end());
            errors += localErrors;
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))];
    };
    std::printf("median_ms=%.3f p99_ms=%.3f rps=%.1f errors=%d\n", pct(0.5), pct(0.99), latencies.size() / seconds,
                errors);
    return errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 5 && a[0] == "serve") return Serve(a[1], a[2], std::atoi(a[3].c_str()), a[4]);
    if (a.size() == 4 && a[0] == "load") return Load(std::atoi(a[1].c_str()), std::atoi(a[2].c_str()), std::atoi(a[3].c_str()));
    std::cerr << "usage: weight_bench serve MODEL PORTA TIMEOUT_MS WORKDIR | load PORT CLIENTS REQUESTS\n";
    return 2;
}
