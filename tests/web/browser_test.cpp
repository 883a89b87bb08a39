// A real browser page of another origin reads the weight across origins.
#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/sessao.h"
#include "balanca_access.h"
#include "sim_client.h"
#include "web_fixture.h"

namespace qb::web::testing {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

// The POS page: fetches the weight and writes what it got into the page.
std::string PosPage(int weightPort) {
    return R"(<!doctype html><html><body><p id="peso">esperando</p><script>
fetch("http://127.0.0.1:)" + std::to_string(weightPort) + R"(/request-weight?IDStore=4321")
  .then(r => r.json())
  .then(j => { document.getElementById("peso").textContent = "peso=" + j.peso; })
  .catch(e => { document.getElementById("peso").textContent = "erro=" + e; });
</script></body></html>)";
}

std::string RunAndCapture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    pclose(pipe);
    return out;
}

TEST_F(WebTest, BrowserPageOfAnotherOriginReadsTheWeight) {
    ASSERT_TRUE(std::filesystem::exists(kChromium)) << "chromium is installed by scripts/install-deps.sh";
    // The weight comes from the simulated Filizola scale through a real TBalanca.
    testutil::ScaleSimulator sim("Filizola", {"--weight", "3.25"});
    ScaleScreen screen;
    screen.modelo = scale::balFilizola;
    screen.porta = sim.Path();
    BalancaAccess access(screen);
    StartServer(access);

    // The page comes from another origin: same host, another port.
    httplib::Server pages;
    pages.Get("/pos", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(PosPage(Port()), "text/html; charset=utf-8");
    });
    const int pagePort = pages.bind_to_any_port("127.0.0.1");
    ASSERT_GT(pagePort, 0);
    std::thread pageThread([&] { pages.listen_after_bind(); });
    while (!pages.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const std::string profile = dir_ + "chromium-profile";
    const std::string command =
        std::string("timeout 90 ") + kChromium +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
        " --disable-background-networking --disable-component-update --disable-sync"
        " --disable-dev-shm-usage --virtual-time-budget=10000"
        " --user-data-dir=" + profile + " --dump-dom http://127.0.0.1:" + std::to_string(pagePort) + "/pos 2>/dev/null";
    const std::string dom = RunAndCapture(command);

    pages.stop();
    pageThread.join();
    server_->StopServer();  // before the scale goes away

    EXPECT_NE(dom.find("peso=3,25"), std::string::npos) << dom;
    EXPECT_EQ(sim.Count(), 1);
    EXPECT_EQ(Sessao.IdStore(), "4321");
}

}  // namespace
}  // namespace qb::web::testing
