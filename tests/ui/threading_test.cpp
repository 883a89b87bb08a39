// The window's scale work against the endpoint's worker threads: one user of
// the scale at a time, no deadlock between a button and a request, and the
// orderly end with a request in flight.
#include <httplib.h>

#include <QLabel>
#include <QToolButton>
#include <atomic>
#include <future>
#include <thread>

#include "scale/balanca.h"
#include "ui_fixture.h"

namespace qb::ui::testing {
namespace {

using ScaleThreads = UiTest;

TEST_F(ScaleThreads, TestarPesoClickedWhileAWorkerHoldsTheScaleWaitsItsTurn) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    useFakeClock_ = false;  // real pauses: the two readings overlap in time
    TfrmPrincipal& frm = Create();
    Line().SetReply("\x02" "02000\x03");
    Line().replyDelayMs = 150;

    std::atomic<bool> holding{false}, workerDone{false};
    double workerWeight = 0;
    std::thread worker([&] {
        std::lock_guard lock(frm.ScaleMutex());
        holding = true;
        // both need the UI thread for the screen, while the click below is
        // itself running on it
        frm.InicializarBalanca(true);
        workerWeight = frm.LerPeso();
        workerDone = true;
    });
    while (!holding) std::this_thread::yield();

    frm.btnPeso->click();  // returns only after its own reading

    EXPECT_TRUE(SpinUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_EQ(workerWeight, 2.0);
    EXPECT_EQ(frm.sttPeso->text(), "2");  // the click read last
    EXPECT_EQ(Line().requests, 2);
    EXPECT_FALSE(Line().overlapped);
    EXPECT_TRUE(dialogs_.caixas.empty());
}

TEST_F(ScaleThreads, WebRequestsAreServedOneAtATimeAndUpdateTheStatusTab) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    useFakeClock_ = false;
    TfrmPrincipal& frm = Create();
    Line().SetReply("\x02" "01500\x03");
    Line().replyDelayMs = 100;
    frm.btnDesativar->click();  // a request reactivates the scale all the same
    ASSERT_FALSE(frm.btnAtivar->isHidden());

    const int port = frm.ServerEnviarPeso().BoundPort();
    auto get = [port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        auto reply = client.Get("/request-weight");
        return reply ? reply->body : std::string("no reply");
    };
    auto first = std::async(std::launch::async, get);
    auto second = std::async(std::launch::async, get);
    EXPECT_TRUE(SpinUntil([&] {
        return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
               second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(first.get(), R"({"peso":"1,5"})");
    EXPECT_EQ(second.get(), R"({"peso":"1,5"})");
    EXPECT_FALSE(Line().overlapped);
    EXPECT_EQ(Line().requests, 2);
    EXPECT_EQ(frm.sttPeso->text(), "1,500");
    EXPECT_TRUE(frm.btnAtivar->isHidden());
    EXPECT_FALSE(frm.btnDesativar->isHidden());
    EXPECT_EQ(frm.lbConectada->text(), "Balança Conectada");
}

TEST_F(ScaleThreads, OrderlyEndLetsARunningRequestFinishBeforeTheScaleIsReleased) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    useFakeClock_ = false;
    TfrmPrincipal& frm = Create();
    Line().SetReply("\x02" "00750\x03");
    Line().replyDelayMs = 300;
    const int port = frm.ServerEnviarPeso().BoundPort();

    auto reply = std::async(std::launch::async, [port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        auto r = client.Get("/request-weight");
        return r ? r->body : std::string("no reply");
    });
    // wait until the request is inside its reading, then end the program
    ASSERT_TRUE(SpinUntil([] { return Line().requests > 0; }));
    frm.Finalizar();

    EXPECT_EQ(reply.get(), R"({"peso":"0,75"})");
    EXPECT_EQ(Line().openNow, 0);  // the scale was released after it
}

}  // namespace
}  // namespace qb::ui::testing
