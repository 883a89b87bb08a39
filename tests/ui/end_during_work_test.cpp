// Ending the program while the scale is at work: the real window and message
// loop, the real endpoint over TCP and the scale simulator on a
// pseudo-terminal. A confirmed "Fechar" must end the program within the
// time-out + 2 s and answer the request in flight; requests racing the
// buttons must all be answered.
#include <QAction>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <future>
#include <thread>

#include "raw_http.h"
#include "ui/app_shell.h"
#include "ui_fixture.h"
#include "util/sim_client.h"

namespace qb::test {
using namespace qb::ui;
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeOut = 2s;  // the time-out on screen

qb::test::RawReply GetWeight(int port) { return qb::test::Request(port, "GET", "/request-weight"); }

class EndDuringWork : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        useFakeClock_ = false;
    }

    TfrmPrincipal& CreateFor(const qb::test::ScaleSimulator& sim) {
        LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=" + sim.Path() +
                     "\r\nTimeOutBalanca=" + std::to_string(kTimeOut.count()) + "\r\n");
        return Create(true, /*fakePort=*/false);
    }

    // The user confirms tray "Fechar" from inside the running message loop;
    // returns how long the program took from there to its orderly end.
    Clock::duration ConfirmFecharAndRun(TfrmPrincipal& frm) {
        dialogs_.resposta = true;
        Clock::time_point asked;
        QTimer::singleShot(0, frm.MenuItem1, [&] {
            asked = Clock::now();
            frm.MenuItem1->trigger();
        });
        EXPECT_EQ(ExecutarJanela(frm, *servico_, *servidor_), 0);
        return Clock::now() - asked;
    }

    // The end took less than the time-out + 2 s, the request in flight got
    // this answer, and no box came after the confirmation (the click's own
    // last steps never ran).
    void ExpectEndInTimeWithAnswer(Clock::duration took, std::future<qb::test::RawReply>& reply,
                                   const std::string& body) {
        EXPECT_LT(took, kTimeOut + 2s);
        ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
        const auto answer = reply.get();
        EXPECT_EQ(answer.status, 200) << answer.error;
        EXPECT_EQ(answer.body, body);
        EXPECT_EQ(dialogs_.Textos(),
                  std::vector<std::string>{"Você tem certeza que deseja fechar o aplicativo QuembaBalanca?"});
    }
};

TEST_F(EndDuringWork, FecharDuringTestarPesoWithARequestQueuedEndsInTimeAndAnswersIt) {
    Watchdog watchdog(60s);
    qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    TfrmPrincipal& frm = CreateFor(sim);
    sim.Set("silent");  // every reading waits the whole time-out

    frm.btnPeso->click();
    ASSERT_TRUE(SpinUntil([&] { return sim.Count() >= 1; }));  // the button's reading is on the line
    auto reply = std::async(std::launch::async, GetWeight, frm.ServerEnviarPeso().BoundPort());
    // queued behind the button's reading
    ASSERT_TRUE(SpinUntil([&] { return frm.Servico().Waiting() == 1; }));

    // it never got a weighing of its own
    ExpectEndInTimeWithAnswer(ConfirmFecharAndRun(frm), reply, R"({"peso":"-9"})");
}

TEST_F(EndDuringWork, FecharWhileAtivarWaitsForARequestsSlowReadingEndsInTimeAndAnswersIt) {
    Watchdog watchdog(60s);
    qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    TfrmPrincipal& frm = CreateFor(sim);
    Clicar(frm.btnDesativar);
    sim.Set("delay 1500");  // a slow scale: the reply comes late but in time

    auto reply = std::async(std::launch::async, GetWeight, frm.ServerEnviarPeso().BoundPort());
    // the request's reading is on the line; the screen has not shown its
    // activation yet, so "Ativar" can still be clicked
    const auto inReading = Clock::now() + 10s;
    while (sim.Count() < 1 && Clock::now() < inReading) std::this_thread::sleep_for(10ms);
    ASSERT_GE(sim.Count(), 1);
    frm.btnAtivar->click();  // its activation waits for the scale
    EXPECT_TRUE(frm.TrabalhoDaBalancaEmCurso());

    ExpectEndInTimeWithAnswer(ConfirmFecharAndRun(frm), reply, R"({"peso":"1,5"})");
}

TEST_F(EndDuringWork, FecharDuringALongSilentReadingHidesAtOnceAndAnswersEveryQueuedRequest) {
    Watchdog watchdog(90s);
    constexpr auto kLongTimeOut = 20s;
    qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=" + sim.Path() +
                 "\r\nTimeOutBalanca=" + std::to_string(kLongTimeOut.count()) + "\r\n");
    TfrmPrincipal& frm = Create(true, /*fakePort=*/false);
    sim.Set("silent");
    frm.MostrarAplicacao();
    const int port = frm.ServerEnviarPeso().BoundPort();

    // its reading waits the whole time-out: a client more patient than the default
    auto inHand = std::async(std::launch::async, [port] {
        qb::test::ClientSocket socket("127.0.0.1", port);
        socket.Send("GET /request-weight HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        return socket.ReadReply(40000);
    });
    ASSERT_TRUE(SpinUntil([&] { return sim.Count() >= 1; }));
    std::vector<std::future<qb::test::RawReply>> queued;
    for (int i = 0; i < 3; ++i) queued.push_back(std::async(std::launch::async, GetWeight, port));
    ASSERT_TRUE(SpinUntil([&] { return frm.Servico().Waiting() == 3; }));

    dialogs_.resposta = true;
    Clock::time_point asked;
    std::vector<std::string> visibleAfterSim;
    bool trayAfterSim = true;
    bool queuedAnsweredWhileRunning = false;
    QTimer watch;  // looks at the state on every turn of the loop
    QTimer::singleShot(0, frm.MenuItem1, [&] {
        asked = Clock::now();
        frm.MenuItem1->trigger();
        // the first turn of the loop after "Sim": everything is gone already
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) visibleAfterSim.push_back(w->metaObject()->className());
        trayAfterSim = frm.TrayIcon->isVisible();
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (auto& q : queued)
                if (q.wait_for(0s) != std::future_status::ready) return;
            // every queued request is answered: is the reading still in hand?
            queuedAnsweredWhileRunning = inHand.wait_for(0s) != std::future_status::ready;
            watch.stop();
        });
        watch.start(10);
    });
    EXPECT_EQ(ExecutarJanela(frm, *servico_, *servidor_), 0);
    const auto took = Clock::now() - asked;

    EXPECT_TRUE(visibleAfterSim.empty()) << "still on screen after Sim: " << visibleAfterSim.front();
    EXPECT_FALSE(trayAfterSim);
    EXPECT_TRUE(queuedAnsweredWhileRunning) << "the queued requests were answered after the reading, not at once";
    for (auto& q : queued) {
        const auto answer = q.get();
        EXPECT_EQ(answer.status, 200) << answer.error;
        EXPECT_EQ(answer.body, R"({"peso":"-9"})");
    }
    EXPECT_EQ(inHand.get().body, R"({"peso":"-9"})");  // the reading in hand ran out
    EXPECT_LT(took, kLongTimeOut + 2s);
    EXPECT_EQ(sim.Count(), 1) << "no queued request reached the scale";
}

TEST_F(EndDuringWork, HundredRequestsRacingButtonClicksAreAllAnswered) {
    Watchdog watchdog(120s);
    qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    TfrmPrincipal& frm = CreateFor(sim);
    const int port = frm.ServerEnviarPeso().BoundPort();

    constexpr int kClients = 4, kEach = 25;
    std::vector<std::future<std::vector<std::string>>> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(std::async(std::launch::async, [port] {
            std::vector<std::string> bodies;
            for (int i = 0; i < kEach; ++i) {
                const auto answer = GetWeight(port);
                bodies.push_back(answer.received ? std::to_string(answer.status) + " " + answer.body
                                                 : "no reply: " + answer.error);
            }
            return bodies;
        }));
    }
    auto allDone = [&] {
        for (auto& c : clients)
            if (c.wait_for(0s) != std::future_status::ready) return false;
        return true;
    };
    int clicks = 0;
    for (const auto deadline = Clock::now() + 90s; !allDone() && Clock::now() < deadline; ++clicks) {
        QToolButton* const buttons[] = {frm.btnPeso, frm.btnDesativar, frm.btnAtivar};
        Clicar(buttons[clicks % 3]);
    }
    ASSERT_TRUE(allDone());
    EXPECT_GE(clicks, 3);

    int answered = 0;
    for (auto& c : clients)
        for (const std::string& body : c.get()) {
            EXPECT_EQ(body, R"(200 {"peso":"1,5"})");
            ++answered;
        }
    EXPECT_EQ(answered, kClients * kEach);
    // requests share readings; one client's requests, one after the other,
    // never can
    EXPECT_GE(sim.Count(), kEach);
}

}  // namespace
}  // namespace qb::test
