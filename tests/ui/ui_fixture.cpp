/*
 * Builds the main window over a weighing service and an endpoint, drives it from the test's thread
 * and takes it all down again. SetUp points settings and logs at a scratch folder and resets the
 * session; a test then loads settings and calls Create, and TearDown lifts the overrides. Scale
 * work runs on the service's worker, and its results reach the window through the Qt event loop,
 * so the helpers spin that loop until a condition holds instead of blocking.
 */
#include "ui_fixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/format.h"
#include "app/log.h"
#include "app/sessao.h"
#include "app/util.h"
#include "scale/balanca.h"
#include "ui/app_shell.h"

namespace qb::test {
using namespace qb::ui;

std::vector<std::string> FakeDialogs::Textos() const {
    std::vector<std::string> textos;
    for (const auto& caixa : caixas) textos.push_back(caixa.texto);
    return textos;
}

// The thread starts in the initialiser list and uses the mutex, the condition and the flag at
// once. Members are built in declaration order, so thread_ must stay the last one declared.
Watchdog::Watchdog(std::chrono::seconds limit)
    : thread_([this, limit] {
          std::unique_lock lock(lock_);
          // The predicate covers spurious wake-ups and a disarm that comes before the wait starts.
          // A false result means the limit passed with the flag still unset.
          if (!done_.wait_for(lock, limit, [this] { return disarmed_; })) {
              std::fprintf(stderr, "watchdog: the test did not end within %llds (deadlock?)\n",
                           static_cast<long long>(limit.count()));
              // _Exit runs no destructors or exit handlers, which could themselves block on the
              // deadlocked threads.
              std::_Exit(1);
          }
      }) {}

Watchdog::~Watchdog() {
    {
        // Setting the flag under the lock keeps the notification from falling between the waiter's
        // check and its sleep, which would delay the join until the limit.
        std::lock_guard lock(lock_);
        disarmed_ = true;
    }
    done_.notify_one();
    thread_.join();
}

void UiTest::SetUp() {
    TUtil::SetBalancaDirForTesting(dir_.dir());
    TLogTxt::SetBaseDirForTesting(dir_.dir());
    platform::RegionalSettings comma;
    comma.decimalSeparator = ',';
    comma.thousandSeparator = '.';
    SetRegionalForTesting(comma);
    FakeSerialLine::Reset();
    Sessao.Clear();
    Sessao.Identificador = "TESTE";
    Sessao.FCurrentVersion = "9.9.9";
}

// May run twice: the pointers are then null and nothing happens. The window goes first because it
// holds plain pointers to the other two, then the endpoint, which was built on the service.
void UiTest::Destruir() {
    if (servico_ && servidor_) EncerrarServicos(*servico_, *servidor_);
    frm_.reset();
    servidor_.reset();
    servico_.reset();
}

void UiTest::TearDown() {
    Destruir();
    Sessao.Clear();
    ResetRegionalForTesting();
    TLogTxt::SetBaseDirForTesting("");
    TUtil::SetBalancaDirForTesting("");
}

void UiTest::LoadSettings(const std::string& balancaSection, bool debugLog) {
    test::WriteAll(dir_.file(NOME_INI_CONF), std::string("[Config]\r\nGravaLogsExecucao=") + (debugLog ? "1" : "0") +
                                                 "\r\n[Balanca]\r\n" + balancaSection);
    Sessao.BuscaConfiguracoesIni();
}

void UiTest::FreshSettings() {
    std::filesystem::remove(dir_.file(NOME_INI_CONF));
    Sessao.Clear();
    Sessao.Identificador = "TESTE";
    Sessao.FCurrentVersion = "9.9.9";
    Sessao.BuscaConfiguracoesIni();
}

// The window's callbacks read the fixture's members when called, so a test can still change
// report_, portsFound_ or tray_ afterwards. useFakeClock_ and serverPort_ are read here and must
// be set before.
TfrmPrincipal& UiTest::Create(bool runFormCreate, bool fakePort) {
    // a window made before goes first, its service's work ended
    Destruir();
    servico_ = std::make_unique<scale::WeighingService>(useFakeClock_ ? &clock_ : nullptr);
    // before any job: nothing else touches the scale yet
    if (fakePort) servico_->Balanca().Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
    servidor_ = std::make_unique<web::WeightServer>(*servico_, serverPort_);
    TfrmPrincipalDeps deps;
    deps.servico = servico_.get();
    deps.servidor = servidor_.get();
    deps.dialogs = &dialogs_;
    deps.clock = useFakeClock_ ? &clock_ : nullptr;
    deps.updateDataPendo = [this] {
        ++reports_;
        return report_();
    };
    deps.acharPortas = [this] { return portsFound_; };
    deps.abrirPasta = [this](const std::string& path) {
        openedFolders_.push_back(path);
        return folderOpens_;
    };
    deps.bandejaDisponivel = [this] { return tray_; };
    frm_ = std::make_unique<TfrmPrincipal>(deps);
    if (runFormCreate) {
        frm_->FormCreate();
        Esperar();  // the first activation is the service's first job
    }
    return *frm_;
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void UiTest::ConfigureAndSave(const std::string& model, const std::string& port, const std::string& timeOut) {
    frm_->cmbBalanca->setCurrentText(QString::fromStdString(model));
    frm_->cmbPortaSerial->setEditText(QString::fromStdString(port));
    frm_->edtTimeOut->setText(QString::fromStdString(timeOut));
    frm_->ToolButton1->click();
    ASSERT_EQ(dialogs_.Ultimo(), "As configurações foram salvas com sucesso e serão aplicadas!");
}

void UiTest::Clicar(QAbstractButton* botao) {
    botao->click();
    EXPECT_TRUE(SpinUntil([this] { return !frm_->TrabalhoDaBalancaEmCurso(); })) << "the click's work did not end";
}

void UiTest::NoTrabalhador(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::exception_ptr erro;
    const auto admission = servico_->SubmitWork({[&] {
                                                     try {
                                                         work();
                                                     } catch (...) {
                                                         erro = std::current_exception();
                                                     }
                                                     // Set last, after any exception is stored, so that
                                                     // once the test's thread sees it, erro can be read
                                                     // without a lock.
                                                     done = true;
                                                 },
                                                 {},
                                                 {}});
    ASSERT_EQ(admission, scale::Admission::Queued);
    ASSERT_TRUE(SpinUntil([&] { return done.load(); })) << "the job did not end";
    frm_->Renderizar();
    if (erro) std::rethrow_exception(erro);
}

// The empty job marks the end of the queue. Completions may still be pending when it has run,
// hence the second wait.
void UiTest::Esperar() {
    NoTrabalhador([] {});
    EXPECT_TRUE(SpinUntil([this] { return !frm_->TrabalhoDaBalancaEmCurso(); })) << "a completion did not run";
    frm_->Renderizar();
}

std::string UiTest::LogText() const {
    std::string all;
    const auto logs = dir_.path() / "Logs";
    if (!std::filesystem::exists(logs)) return all;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) all += test::ReadAll(entry.path().string());
    return all;
}

std::string UiTest::SettingsText() const { return test::ReadAll(dir_.file(NOME_INI_CONF)); }

// The condition is tested before the time, so one that already holds succeeds even with a zero
// timeout.
bool UiTest::SpinUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!pred()) {
        if (elapsed.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace qb::test
