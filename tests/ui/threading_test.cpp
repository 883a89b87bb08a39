// The window's scale work against the endpoint's worker threads: one user of
// the scale at a time, no thread ever waiting for the UI thread, and the
// orderly end with a request in flight.
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "raw_http.h"
#include "scale/balanca.h"
#include "ui/app_shell.h"
#include "ui_fixture.h"

namespace qb::test {
using namespace qb::ui;
namespace {

using namespace std::chrono_literals;
using ScaleThreads = UiTest;

std::string GetWeight(int port) {
    const qb::test::RawReply reply = qb::test::Request(port, "GET", "/request-weight");
    return reply.received ? reply.body : "no reply: " + reply.error;
}

bool Ready(const std::future<std::string>& f) { return f.wait_for(0s) == std::future_status::ready; }

TEST_F(ScaleThreads, RequestIsAnsweredWhileTheUiThreadIsBusyAndItsReadingShowsAfterwards) {
    Watchdog watchdog(60s);
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    useFakeClock_ = false;
    TfrmPrincipal& frm = Create();
    FakeSerialLine::Current().SetReply(
        "\x02"
        "01500\x03");
    frm.btnDesativar->click();  // the request activates the scale again...
    ASSERT_TRUE(SpinUntil([&] { return !frm.TrabalhoDaBalancaEmCurso(); }));
    frm.cmbPortaSerial->setEditText("COM7");  // ...with what is on screen, unsaved

    // this thread serves no events while it waits: the request, its store
    // identifier included, must not need it
    auto reply = std::async(std::launch::async, [&] {
        return qb::test::Request(frm.ServerEnviarPeso().BoundPort(), "GET", "/request-weight?IDStore=77").body;
    });
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready) << "the request waited for the UI thread";
    EXPECT_EQ(reply.get(), R"({"peso":"1,5"})");
    EXPECT_EQ(frm.Balanca1().Porta(), "COM7");
    EXPECT_NE(SettingsText().find("IdStore=77"), std::string::npos) << SettingsText();

    // the window is hidden: nothing woke this thread for the request; its
    // screen changes wait and show as soon as the window does
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_NE(frm.sttPeso->text(), "1,500") << "a hidden window was updated per request";
    frm.MostrarAplicacao();
    EXPECT_TRUE(SpinUntil([&] { return frm.sttPeso->text() == "1,500"; }));
    EXPECT_EQ(frm.lbMensPesagem->text(), "Leitura OK!");
    EXPECT_EQ(frm.lbConectada->text(), "Balança Conectada");
    EXPECT_TRUE(frm.btnAtivar->isHidden());
    EXPECT_FALSE(frm.btnDesativar->isHidden());
}

TEST_F(ScaleThreads, TestarPesoReturnsAtOnceAndTakesTheScaleWhenARequestLetsGo) {
    Watchdog watchdog(60s);
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    useFakeClock_ = false;
    TfrmPrincipal& frm = Create();
    FakeSerialLine::Current().SetReply(
        "\x02"
        "02000\x03");

    std::promise<void> letGo;
    auto letGoFuture = letGo.get_future();
    std::atomic<bool> holding{false};
    double workerWeight = 0;
    // a request's activation and reading, held open until the test says
    frm.Servico().SubmitWork({[&] {
                                  frm.InicializarBalanca(true);
                                  workerWeight = frm.LerPeso();
                                  holding = true;
                                  letGoFuture.wait();
                              },
                              {},
                              {}});
    ASSERT_TRUE(SpinUntil([&] { return holding.load(); }));

    frm.btnPeso->click();  // returns while the scale is taken
    EXPECT_TRUE(frm.TrabalhoDaBalancaEmCurso());
    QCoreApplication::processEvents();
    EXPECT_EQ(FakeSerialLine::Current().Requests(), 1);
    letGo.set_value();

    EXPECT_TRUE(SpinUntil([&] { return !frm.TrabalhoDaBalancaEmCurso(); }));
    EXPECT_EQ(workerWeight, 2.0);
    EXPECT_EQ(FakeSerialLine::Current().Requests(), 2);
    EXPECT_FALSE(FakeSerialLine::Current().overlapped);
    EXPECT_EQ(frm.sttPeso->text(), "2");  // the click's general format, last
    EXPECT_NE(LogText().find("USER ACTION - Testar Peso: 2"), std::string::npos);
    EXPECT_TRUE(dialogs_.caixas.empty());
}

TEST_F(ScaleThreads, WebRequestsAreServedOneAtATimeAndUpdateTheStatusTab) {
    Watchdog watchdog(60s);
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    useFakeClock_ = false;
    TfrmPrincipal& frm = Create();
    FakeSerialLine::Current().SetReply(
        "\x02"
        "01500\x03");
    FakeSerialLine::Current().replyDelayMs = 100;
    Clicar(frm.btnDesativar);  // a request reactivates the scale all the same
    ASSERT_FALSE(frm.btnAtivar->isHidden());

    const int port = frm.ServerEnviarPeso().BoundPort();
    auto first = std::async(std::launch::async, GetWeight, port);
    auto second = std::async(std::launch::async, GetWeight, port);
    EXPECT_TRUE(SpinUntil([&] { return Ready(first) && Ready(second); }));
    EXPECT_EQ(first.get(), R"({"peso":"1,5"})");
    EXPECT_EQ(second.get(), R"({"peso":"1,5"})");
    EXPECT_FALSE(FakeSerialLine::Current().overlapped);
    // requests share readings: one reading for both, or two when the second
    // came while the first one's was under way
    EXPECT_GE(FakeSerialLine::Current().Requests(), 1);
    EXPECT_LE(FakeSerialLine::Current().Requests(), 2);
    frm.MostrarAplicacao();
    EXPECT_TRUE(SpinUntil([&] { return frm.sttPeso->text() == "1,500"; }));
    EXPECT_TRUE(frm.btnAtivar->isHidden());
    EXPECT_FALSE(frm.btnDesativar->isHidden());
    EXPECT_EQ(frm.lbConectada->text(), "Balança Conectada");
}

TEST_F(ScaleThreads, QuickClicksOnTestarPesoRunOneReadingWithTheButtonsOff) {
    Watchdog watchdog(60s);
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    useFakeClock_ = false;
    TfrmPrincipal& frm = Create();
    frm.MostrarAplicacao();
    FakeSerialLine::Current().SetReply("", false);  // a silent scale: each reading takes its whole time-out
    FakeSerialLine::Current().ForgetEvents();

    for (int i = 0; i < 3; ++i) frm.btnPeso->click();
    EXPECT_FALSE(frm.btnPeso->isEnabled());
    EXPECT_FALSE(frm.btnDesativar->isEnabled());
    EXPECT_EQ(frm.lbMensPesagem->text(), QStringLiteral("Lendo a balança…"));

    // a request from the POS still takes its turn, after the click's reading
    auto request = std::async(std::launch::async, GetWeight, frm.ServerEnviarPeso().BoundPort());
    ASSERT_TRUE(SpinUntil([&] { return !frm.TrabalhoDaBalancaEmCurso(); }));
    EXPECT_EQ(request.get(), R"({"peso":"-9"})");
    EXPECT_EQ(FakeSerialLine::Current().Requests(), 2) << "one reading for the clicks, one for the request";
    EXPECT_TRUE(frm.btnPeso->isEnabled());
    EXPECT_TRUE(frm.btnDesativar->isEnabled());
    EXPECT_TRUE(SpinUntil([&] {
        return frm.lbMensPesagem->text() == QStringLiteral("Erro de Comunicação com  a Balança!");
    })) << frm.lbMensPesagem->text().toStdString();
}

TEST_F(ScaleThreads, OrderlyEndLetsARunningRequestFinishBeforeTheScaleIsReleased) {
    Watchdog watchdog(60s);
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    useFakeClock_ = false;
    TfrmPrincipal& frm = Create();
    FakeSerialLine::Current().SetReply(
        "\x02"
        "00750\x03");
    FakeSerialLine::Current().replyDelayMs = 300;

    auto reply = std::async(std::launch::async, GetWeight, frm.ServerEnviarPeso().BoundPort());
    // wait until the request is inside its reading, then end the program
    ASSERT_TRUE(SpinUntil([] { return FakeSerialLine::Current().Requests() > 0; }));
    EncerrarServicos(frm.Servico(), frm.ServerEnviarPeso());

    EXPECT_EQ(reply.get(), R"({"peso":"0,75"})");
    EXPECT_EQ(FakeSerialLine::Current().openNow, 0);  // the scale was released after it
}

}  // namespace
}  // namespace qb::test
