// A real browser page of another origin reads the weight across origins.
#include <gtest/gtest.h>

#include <array>
#include <boost/asio.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/sessao.h"
#include "sim_client.h"
#include "web_fixture.h"

namespace qb::test {
using namespace qb::web;
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

// The POS page: fetches the weight and writes what it got into the page.
std::string PosPage(int weightPort) {
    // The paragraph starts as "esperando" and ends as "peso=..." or "erro=...", so the captured
    // page tells a script that never finished from a fetch that failed. A reply of {"peso":"3,25"}
    // becomes "peso=3,25".
    return R"(<!doctype html><html><body><p id="peso">esperando</p><script>
fetch("http://127.0.0.1:)" +
           std::to_string(weightPort) + R"(/request-weight?IDStore=4321")
  .then(r => r.json())
  .then(j => { document.getElementById("peso").textContent = "peso=" + j.peso; })
  .catch(e => { document.getElementById("peso").textContent = "erro=" + e; });
</script></body></html>)";
}

// Serves the POS page to every request on a free loopback port of its own.
class PageServer {
    using tcp = boost::asio::ip::tcp;

public:
    explicit PageServer(std::string page) : page_(std::move(page)) {
        // The first accept must be queued before the thread starts, because run() returns at once
        // when the context has no work.
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~PageServer() {
        // An accept is always left pending, so run() would not return by itself; stop() must come
        // before the join.
        io_.stop();
        thread_.join();
    }
    int Port() const { return acceptor_.local_endpoint().port(); }

private:
    void Accept() {
        acceptor_.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
            if (ec) return;
            // The socket and the head buffer must outlive this handler. The read's handler holds a
            // share of both, which keeps them alive until the read ends.
            auto connection = std::make_shared<tcp::socket>(std::move(socket));
            auto head = std::make_shared<std::string>();
            boost::asio::async_read_until(*connection, boost::asio::dynamic_buffer(*head), "\r\n\r\n",
                                          [this, connection, head](const boost::system::error_code& readError, size_t) {
                                              if (!readError) Reply(connection);
                                          });
            // Queued without waiting for the head, so a connection that sends nothing does not
            // keep the next one out.
            Accept();
        });
    }
    void Reply(const std::shared_ptr<tcp::socket>& connection) {
        // asio does not copy the buffer it writes, so the text is shared with the write's handler
        // and lives until the write ends. Content-Length counts the bytes of page_ alone.
        auto reply = std::make_shared<std::string>(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
            std::to_string(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_);
        boost::asio::async_write(*connection, boost::asio::buffer(*reply),
                                 [connection, reply](const boost::system::error_code&, size_t) {
                                     boost::system::error_code ignored;
                                     connection->shutdown(tcp::socket::shutdown_send, ignored);
                                 });
    }

    std::string page_;
    // Declared before the acceptor, which is built from it and is destroyed first.
    boost::asio::io_context io_;
    tcp::acceptor acceptor_{io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)};
    std::thread thread_;
};

// Returns what the command wrote to its standard output, or an empty string if it could not be
// started. The exit status is dropped, so callers must judge by the text.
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
    qb::test::ScaleSimulator sim("Filizola", {"--weight", "3.25"});
    scale_->UseRealPort(sim.Path());
    StartServer();

    // The page comes from another origin: same host, another port.
    auto pages = std::make_unique<PageServer>(PosPage(Port()));
    const int pagePort = pages->Port();

    // A profile of its own keeps the run apart from any browser profile of the user.
    const std::string profile = dir_ + "chromium-profile";
    // Two limits apply: timeout ends the browser after 90 real seconds, while the virtual time
    // budget gives the page 10000 ms of its own time before the DOM is dumped. Standard error is
    // discarded, so only the DOM is captured.
    const std::string command = std::string("timeout 90 ") + kChromium +
                                " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                                " --disable-background-networking --disable-component-update --disable-sync"
                                " --disable-dev-shm-usage --virtual-time-budget=10000"
                                " --user-data-dir=" +
                                profile + " --dump-dom http://127.0.0.1:" + std::to_string(pagePort) +
                                "/pos 2>/dev/null";
    const std::string dom = RunAndCapture(command);

    pages.reset();
    scale_->Service().Stop();  // before the simulator goes away
    server_->StopServer();

    EXPECT_NE(dom.find("peso=3,25"), std::string::npos) << dom;
    // One page load must cost one request at the scale. The simulator has to be still running
    // here, since Count asks it through its pipes.
    EXPECT_EQ(sim.Count(), 1);
    EXPECT_EQ(Sessao.IdStore(), "4321");
}

}  // namespace
}  // namespace qb::test
