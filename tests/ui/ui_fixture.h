#pragma once
// The window tests' fixture: a scratch program folder (settings and logs), a
// comma-decimal regional setting, message boxes that tests answer and read,
// a standing clock, and the main window over the fake scale port.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/test_support.h"
#include "fake_serial_line.h"
#include "ui/dialogs.h"
#include "scale/weighing_service.h"
#include "ui/frm_principal.h"
#include "web/weight_server.h"

namespace qb::test {
using namespace qb::ui;

class FakeDialogs : public IDialogs {
public:
    struct Caixa {
        std::string legenda;
        std::string texto;
    };
    void Informacao(const std::string& texto) override { caixas.push_back({"Informação", texto}); }
    void Atencao(const std::string& texto) override { caixas.push_back({"Atenção", texto}); }
    bool Confirmacao(const std::string& texto) override {
        caixas.push_back({"Confirmação", texto});
        return resposta;
    }
    void Erro(const std::string& texto) override { caixas.push_back({"Erro", texto}); }

    std::vector<std::string> Textos() const;
    std::string Ultimo() const { return caixas.empty() ? std::string() : caixas.back().texto; }

    std::vector<Caixa> caixas;
    bool resposta = false;  // answer to confirmations
};

// A deadlock would otherwise hang the test run: past the deadline the
// process ends with a message.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit);
    ~Watchdog();

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool disarmed_ = false;
    std::thread thread_;
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file with these lines under [Balanca] (debug lines
    // on) and loads it, as the start-up does.
    void LoadSettings(const std::string& balancaSection, bool debugLog = true);
    // No settings file: every field takes its default, as on a fresh install.
    void FreshSettings();
    // Makes the window (over the fake port unless told otherwise) and, when
    // asked, runs its creation.
    TfrmPrincipal& Create(bool runFormCreate = true, bool fakePort = true);

    // Clicks a button whose work uses the scale and serves the event loop
    // until that work and its last steps on screen have run.
    void Clicar(QAbstractButton* botao);
    // Runs work on the weighing service's worker, as a request would, serves
    // the event loop until it has run, then renders the screen (a hidden
    // window would only render when shown).
    void NoTrabalhador(const std::function<void()>& work);
    // Waits until the service has run every job handed to it so far and the
    // window's posted completions have run, then renders the screen.
    void Esperar();
    // Ends the service and the endpoint as the start-up code does, then the
    // window, the endpoint and the service go, in that order.
    void Destruir();

    // Puts a model and a port on screen and presses "Salvar".
    void ConfigureAndSave(const std::string& model, const std::string& port, const std::string& timeOut = "1");

    std::string LogText() const;
    std::string SettingsText() const;
    // Serves the event loop until pred holds or timeoutMs pass.
    bool SpinUntil(const std::function<bool()>& pred, int timeoutMs = 15000);

    test::TempDir dir_;
    test::FakeClock clock_{test::At(2026, 12, 14, 10, 20, 30)};
    FakeDialogs dialogs_;
    std::vector<std::string> portsFound_{"COM1", "COM3", "USB:Balanca"};
    std::vector<std::string> openedFolders_;
    bool folderOpens_ = true;  // the desktop opens a folder
    std::atomic<int> reports_{0};
    std::function<bool()> report_ = [] { return true; };
    bool useFakeClock_ = true;
    bool tray_ = true;    // the desktop has a notification area
    int serverPort_ = 0;  // the endpoint's port: any free one
    // the window's service and endpoint, made by Create, outliving the window
    std::unique_ptr<scale::WeighingService> servico_;
    std::unique_ptr<web::WeightServer> servidor_;
    std::unique_ptr<TfrmPrincipal> frm_;
};

}  // namespace qb::test
