// Creation, hiding to the tray, the close rule, the tray menu, the "Logs"
// button and the hourly usage-report rule.
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/background_work.h"
#include "app/log.h"
#include "app/sessao.h"
#include "local_tcp_host.h"
#include "update/usage_report.h"
#include "scale/balanca.h"
#include "ui_fixture.h"

namespace qb::test {
using namespace qb::ui;
namespace {

using LifeCycle = UiTest;

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" in "aaa" gives 2. An empty search text still ends the loop, giving the length of the text
// plus one.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(LifeCycle, StartsHiddenWithTheScaleActiveTheEndpointUpAndTheTimerOn) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\n");
    // FormCreate() is held back here so that the test can call it itself and check what it
    // returns.
    Create(/*runFormCreate=*/false);
    EXPECT_TRUE(frm_->FormCreate());
    Esperar();  // the first activation is the service's first job
    TfrmPrincipal& frm = *frm_;
    EXPECT_FALSE(frm.isVisible());
    EXPECT_TRUE(frm.TrayIcon->isVisible());
    EXPECT_TRUE(frm.ServerEnviarPeso().Active());
    EXPECT_TRUE(frm.BalancaConectada());
    EXPECT_TRUE(frm.SalvouConfiguracoes());
    EXPECT_TRUE(frm.TimerPendo->isActive());
    // In milliseconds: 3600000 / 1000 / 3600 is one hour.
    EXPECT_EQ(frm.TimerPendo->interval(), 3600000);
    EXPECT_TRUE(frm.lbMensPesagem->text().isEmpty());
    EXPECT_TRUE(frm.lbDataPesagem->text().isEmpty());
    EXPECT_TRUE(dialogs_.caixas.empty());
    EXPECT_EQ(LogText().find("Área de notificação indisponível"), std::string::npos);
}

TEST_F(LifeCycle, TrayIconStaysWhenTheWindowIsOpenedAgainWhileOpenOrMinimised) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\n");
    TfrmPrincipal& frm = Create();
    // The two ways back to the window, the tray menu's entry and a double click on the icon; both
    // are tried against an open and against a minimised window.
    const std::function<void()> abrir[] = {
        [&] { frm.Abrir1->trigger(); },
        [&] { emit frm.TrayIcon->activated(QSystemTrayIcon::DoubleClick); },
    };
    for (const auto& abrirDeNovo : abrir) {
        // The round needs an open window before the second opening is tried. The close at its end
        // hides the window again, so the next way starts from the same state.
        frm.Abrir1->trigger();
        ASSERT_TRUE(frm.isVisible());
        abrirDeNovo();  // the window is already open
        EXPECT_TRUE(frm.TrayIcon->isVisible());
        frm.showMinimized();
        abrirDeNovo();
        EXPECT_TRUE(frm.TrayIcon->isVisible());
        EXPECT_TRUE(frm.isVisible());
        // Qt counts a minimised window as visible, so isVisible() alone would pass even if the
        // window had never been restored.
        EXPECT_FALSE(frm.isMinimized());
        frm.close();
        EXPECT_FALSE(frm.isVisible());
    }
}

TEST_F(LifeCycle, WithoutATrayTheWindowShowsMinimisesOnCloseAndFecharEndsAfterAsking) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\n");
    // Has to be set before Create(), since the window must already be showing when that returns.
    tray_ = false;
    TfrmPrincipal& frm = Create();
    QSignalSpy fim(&frm, &TfrmPrincipal::FimSolicitado);
    EXPECT_FALSE(frm.BandejaDisponivel());
    EXPECT_TRUE(frm.isVisible());
    EXPECT_TRUE(frm.ServerEnviarPeso().Active());
    EXPECT_TRUE(frm.SalvouConfiguracoes());
    EXPECT_TRUE(frm.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    // close() returns false when the window refuses the close event. With no tray icon to bring a
    // hidden window back, it must stay visible and be minimised instead.
    EXPECT_FALSE(frm.close());
    EXPECT_TRUE(frm.isVisible());
    EXPECT_TRUE(frm.isMinimized());
    frm.MostrarAplicacao();
    EXPECT_FALSE(frm.isMinimized());

    // The answer the fake dialogs give to the next question. "No" must leave FimSolicitado unsent
    // and the window open.
    dialogs_.resposta = false;
    frm.ToolButton8->click();
    // Comparing the whole list also proves that neither the missing tray nor the refused close()
    // above raised a box of its own.
    EXPECT_EQ(dialogs_.Textos(),
              std::vector<std::string>{"Você tem certeza que deseja fechar o aplicativo QuembaBalanca?"});
    EXPECT_EQ(dialogs_.caixas.back().legenda, "Confirmação");
    EXPECT_EQ(fim.count(), 0);
    EXPECT_TRUE(frm.isVisible());
    dialogs_.resposta = true;
    frm.ToolButton8->click();
    EXPECT_EQ(fim.count(), 1);
    // Still a single line after the window was closed, restored and asked twice to end.
    EXPECT_EQ(Count(LogText(), "Área de notificação indisponível"), 1u);
}

TEST_F(LifeCycle, EveryCloseOnlyHidesAndLeavesScaleAndEndpointRunning) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\n");
    TfrmPrincipal& frm = Create();
    // Both ways of closing must end in the same state. The second also checks that close() reports
    // a refusal, as the window hides itself instead of accepting the event.
    for (auto fechar : std::initializer_list<std::function<void()>>{[&] { frm.ToolButton8->click(); },
                                                                    [&] { EXPECT_FALSE(frm.close()); }}) {
        // The previous way of closing left the window hidden, so it is opened again first;
        // otherwise the check after fechar() would pass without anything having happened.
        frm.Abrir1->trigger();
        ASSERT_TRUE(frm.isVisible());
        EXPECT_FALSE(frm.isMinimized());
        EXPECT_TRUE(frm.TrayIcon->isVisible());
        fechar();
        EXPECT_FALSE(frm.isVisible());
        EXPECT_TRUE(frm.TrayIcon->isVisible());
        EXPECT_TRUE(frm.ServerEnviarPeso().Active());
        // Exactly one open line: 0 would mean that hiding released the scale, 2 that reopening the
        // window opened it a second time.
        EXPECT_EQ(FakeSerialLine::Current().openNow, 1);
    }
}

TEST_F(LifeCycle, TrayFecharEndsTheProgramOnlyOnYesAndLogsNothing) {
    FreshSettings();
    TfrmPrincipal& frm = Create();
    QSignalSpy fim(&frm, &TfrmPrincipal::FimSolicitado);
    // Taken after creation, so the comparison further down covers just the two questions and not
    // the lines written at the start.
    const std::string logBefore = LogText();

    dialogs_.resposta = false;
    // Unlike ToolButton8, which merely hides the window while there is a tray, this entry asks
    // first and can end the program.
    frm.MenuItem1->trigger();
    ASSERT_EQ(dialogs_.caixas.size(), 1u);
    EXPECT_EQ(dialogs_.caixas[0].legenda, "Confirmação");
    EXPECT_EQ(dialogs_.caixas[0].texto, "Você tem certeza que deseja fechar o aplicativo QuembaBalanca?");
    EXPECT_EQ(fim.count(), 0);
    EXPECT_TRUE(frm.ServerEnviarPeso().Active());

    dialogs_.resposta = true;
    frm.MenuItem1->trigger();
    EXPECT_EQ(fim.count(), 1);
    EXPECT_EQ(LogText(), logBefore);

    // the tray menu's entries
    const auto entries = frm.PopupMenuTrayIcon->actions();
    // Stops the test on a wrong count, because the checks below index the entries directly.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), "Abrir");
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), "Fechar");
}

TEST_F(LifeCycle, LogsButtonOpensTheFolderTheLogIsWrittenTo) {
    FreshSettings();
    TfrmPrincipal& frm = Create();
    frm.btnLogs->click();
    ASSERT_EQ(openedFolders_.size(), 1u);
    EXPECT_EQ(openedFolders_[0], TLogTxt::LogDir());
    // Pins the actual place, a "Logs/" folder under the fixture's own directory; the comparison
    // with LogDir() alone would pass if both were wrong in the same way.
    EXPECT_EQ(openedFolders_[0], dir_.dir() + "Logs/");
    EXPECT_TRUE(dialogs_.caixas.empty());
}

TEST_F(LifeCycle, ActivationErrorAtCreationShowsTheErrorAndTheWindowWithoutEndpoint) {
    // a saved baud rate outside the list leaves it unselected: no integer
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nBaudRateBalanca=9601\r\n");
    Create(false);
    EXPECT_FALSE(frm_->FormCreate());
    TfrmPrincipal& frm = *frm_;
    ASSERT_EQ(dialogs_.caixas.size(), 1u);
    EXPECT_EQ(dialogs_.caixas[0].legenda, "Erro");
    EXPECT_EQ(dialogs_.caixas[0].texto, "'' is not a valid integer value");
    EXPECT_FALSE(frm.ServerEnviarPeso().Active());
    // The tray is available in this test, yet the window must not start hidden when the activation
    // fails.
    EXPECT_TRUE(frm.isVisible());
    EXPECT_FALSE(frm.SalvouConfiguracoes());
    EXPECT_FALSE(frm.lbOpcoesAvancadas->font().underline());

    // The failed activation left SalvouConfiguracoes() false, so the button answers with the
    // request to save instead of trying the scale again.
    Clicar(frm.btnAtivar);
    EXPECT_EQ(dialogs_.Ultimo(), "Salve as configurações antes de ativar a balança");
}

TEST_F(LifeCycle, EndpointPortTakenShowsTheServersErrorAndTheWindow) {
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    // Zeroed, so the port stays 0 and the system picks a free one at bind(); getsockname() then
    // reads back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    // Must hold the size of the buffer before the call, which overwrites it with the length used.
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);

    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\n");
    // The socket keeps the port in network byte order. Without ntohs(), 8080 (0x1F90) would read
    // as 36895 (0x901F) on a little-endian machine, and the server would not meet the taken port.
    serverPort_ = ntohs(address.sin_port);
    Create(false);
    EXPECT_FALSE(frm_->FormCreate());
    Esperar();

    // One box, not two: the scale's activation succeeded and the server alone failed.
    ASSERT_EQ(dialogs_.caixas.size(), 1u);
    EXPECT_EQ(dialogs_.caixas[0].legenda, "Erro");
    EXPECT_FALSE(dialogs_.caixas[0].texto.empty());
    // the log keeps the reason the box showed
    EXPECT_NE(LogText().find("APP ERROR   - quembaBalanca - StartServer: " + dialogs_.caixas[0].texto),
              std::string::npos)
        << LogText();
    EXPECT_TRUE(frm_->isVisible());
    EXPECT_TRUE(frm_->BalancaConectada());  // the activation before it stood
    EXPECT_FALSE(frm_->ServerEnviarPeso().Active());
    // the window says so for as long as the endpoint is down...
    EXPECT_TRUE(frm_->lbServidor->isVisible());
    EXPECT_NE(frm_->lbServidor->text().toStdString().find("O PDV não consegue obter o peso"), std::string::npos);
    EXPECT_TRUE(frm_->TimerServidor->isActive());
    // ...without squeezing the weight and its date
    frm_->layout()->activate();
    EXPECT_GE(frm_->sttPeso->height(), frm_->sttPeso->sizeHint().height());
    EXPECT_GE(frm_->lbDataPesagem->height(), frm_->lbDataPesagem->sizeHint().height());

    // ...and tries again until the port is free
    ::close(taken);
    // Changing the interval of a running timer restarts it, so the next try comes after 10 ms. The
    // socket has to be closed by then, or the tries would go on failing.
    frm_->TimerServidor->setInterval(10);
    EXPECT_TRUE(SpinUntil([&] { return frm_->ServerEnviarPeso().Active(); }));
    EXPECT_FALSE(frm_->lbServidor->isVisible());
    EXPECT_FALSE(frm_->TimerServidor->isActive());
    EXPECT_NE(LogText().find("servidor de pesagem disponível na porta"), std::string::npos);
}

TEST_F(LifeCycle, UsageReportGoesOutOnEverySecondTickAndItsTimeIsStoredFirst) {
    LoadSettings("");  // debug lines on
    // Three hours back makes the first tick due at once.
    Sessao.setUltimaAtualizacaoPendo(clock_.Now() - std::chrono::hours(3));
    TfrmPrincipal& frm = Create();
    std::vector<DateTime> storedAtReport;
    // Reads the stored time from inside the report, which is what proves that it was written
    // before the report went out and not after.
    report_ = [&] {
        storedAtReport.push_back(Sessao.UltimaAtualizacaoPendo());
        return true;
    };

    std::vector<int> reportsAfterTick;
    for (int tick = 0; tick < 5; ++tick) {
        // one hour, plus the moment the handler itself took
        clock_.Set(clock_.Now() + std::chrono::hours(1) + std::chrono::seconds(1));
        // Stopped by hand, so that finding it active afterwards proves the handler itself started
        // it again.
        frm.TimerPendo->stop();
        TLogTxt::ForgetRepeatsForTesting();  // hours apart for the program, not for the log
        frm.TimerPendoTimer();
        EXPECT_TRUE(frm.TimerPendo->isActive());
        reportsAfterTick.push_back(reports_);
    }
    // Ticks are 1 h 1 s apart. The first finds a report over 3 h old and sends; the second finds
    // one of 1 h 1 s and waits; the third finds 2 h 2 s and sends. The same alternation gives the
    // fourth and fifth.
    EXPECT_EQ(reportsAfterTick, (std::vector<int>{1, 1, 2, 2, 3}));
    ASSERT_FALSE(storedAtReport.empty());
    // The fifth tick sent a report and the clock has not been moved since, so the last stored time
    // must equal the current one exactly.
    EXPECT_EQ(storedAtReport.back(), clock_.Now());
    EXPECT_NE(SettingsText().find("UltimaAtualizacaoPendo="), std::string::npos);
    const std::string log = LogText();
    EXPECT_NE(log.find("APP DEBUG   - Vai atualizar versão no Pendo. IdStore [0], versão [9.9.9]"), std::string::npos);
    EXPECT_EQ(Count(log, "APP MESSAGE - Pendo Atualizado com sucesso."), 3u);
}

TEST_F(LifeCycle, FailedOrThrowingReportStillReArmsTheTimerAndWaitsTwoHours) {
    LoadSettings("");  // debug lines on
    Sessao.setUltimaAtualizacaoPendo(clock_.Now() - std::chrono::hours(3));
    TfrmPrincipal& frm = Create();

    report_ = [] { return false; };
    frm.TimerPendoTimer();
    EXPECT_EQ(reports_, 1);
    EXPECT_EQ(LogText().find("Pendo Atualizado com sucesso."), std::string::npos);
    EXPECT_TRUE(frm.TimerPendo->isActive());

    // At 2 h 1 s after the failed report the next one is due again; at 1 h 1 s after the throwing
    // one, further down, it is not.
    clock_.Set(clock_.Now() + std::chrono::hours(2) + std::chrono::seconds(1));
    report_ = []() -> bool { throw std::runtime_error("sem rede"); };
    frm.TimerPendo->start(1);  // the real tick, through the window's error handling
    EXPECT_TRUE(SpinUntil([&] { return !dialogs_.caixas.empty(); }));
    EXPECT_EQ(reports_, 2);
    EXPECT_EQ(dialogs_.Ultimo(), "sem rede");
    // The exception left the handler early, and the timer must be running all the same, or no
    // later report would go out.
    EXPECT_TRUE(frm.TimerPendo->isActive());

    // one hour later: not yet due, the failed report is not retried early
    clock_.Set(clock_.Now() + std::chrono::hours(1) + std::chrono::seconds(1));
    frm.TimerPendoTimer();
    EXPECT_EQ(reports_, 2);
}

// The hourly report goes out on the network's thread: while the analytics
// host holds the connection without a word, the window goes on serving its
// events, and its "Testar Peso" still reads the scale.
TEST_F(LifeCycle, ReportToAHostThatNeverAnswersLeavesTheWindowServing) {
    SilentHost host(SilentHost::Mode::Hold);
    ::setenv("QUEMBA_ANALYTICS_HOST", host.HostPort().c_str(), 1);
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    Sessao.setUltimaAtualizacaoPendo(clock_.Now() - std::chrono::hours(3));
    // Declared before relatorio, which works through it, so that it is destroyed after it.
    BackgroundWork rede;
    update::UsageReportInBackground relatorio(rede);  // the real report, to the silent host
    report_ = [&] { return relatorio.UpdateDataPendo(); };
    TfrmPrincipal& frm = Create();

    frm.TimerPendoTimer();  // hands the report over and returns
    // Counts the hand-over, not the delivery; the arrival is checked on the host's side next.
    EXPECT_EQ(reports_, 1);
    ASSERT_TRUE(SpinUntil([&] { return host.Connections() == 1; })) << "the report never reached the host";
    // The literal is split because a hex escape takes in all the hex digits that follow: written
    // in one piece, the digits of the weight would become part of \x02.
    FakeSerialLine::Current().SetReply(
        "\x02"
        "01500\x03");

    bool served = false;
    // A queued call runs when the event loop gets to it, so served turns true only if the window's
    // thread is not stuck in the report.
    QMetaObject::invokeMethod(
        &frm, [&] { served = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(SpinUntil([&] { return served; }));
    Clicar(frm.btnPeso);
    // The five digits 01500 stand for 1.500, shown with a decimal comma and without the trailing
    // zeros.
    EXPECT_EQ(frm.sttPeso->text(), "1,5");
    // Checked after the reading, which shows that the report was still pending while the button
    // was served.
    EXPECT_TRUE(rede.Busy()) << "the host still holds the report while the window serves";

    host.Release();  // the host lets go: the report fails and the work ends
    // The work has to end before the variable is unset and the local objects it uses go out of
    // scope.
    EXPECT_TRUE(rede.Finish(std::chrono::seconds(30)));
    ::unsetenv("QUEMBA_ANALYTICS_HOST");
    EXPECT_EQ(LogText().find("Pendo Atualizado com sucesso."), std::string::npos);
}

}  // namespace
}  // namespace qb::test
