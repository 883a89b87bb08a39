#include "web_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/format.h"
#include "app/log.h"
#include "app/sessao.h"
#include "app/util.h"

namespace qb::web::testing {

void FakeScale::InicializarBalanca(bool) {
    if (inside_.fetch_add(1) != 0) overlapped = true;
    ++activations;
    if (failActivation) {
        --inside_;
        throw std::runtime_error("porta COM9 inexistente");
    }
}

void FakeScale::Hold() {
    std::lock_guard lock(holdLock_);
    held_ = true;
}

void FakeScale::Release() {
    {
        std::lock_guard lock(holdLock_);
        held_ = false;
    }
    released_.notify_all();
}

double FakeScale::LerPeso() {
    ++readings;
    {
        std::unique_lock lock(holdLock_);
        released_.wait(lock, [this] { return !held_; });
    }
    std::this_thread::sleep_for(readDelay);
    const double peso = reading();
    --inside_;
    return peso;
}

void FakeScale::AtualizarIDStore(const std::string& IDStore) {
    ++idStoreWrites;
    Sessao.SetIdStore(IDStore);
    Sessao.SalvaConfiguracoesIni();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void WebTest::SetUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qb-web-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl + "/";
    TUtil::SetBalancaDirForTesting(dir_);
    TLogTxt::SetBaseDirForTesting(dir_);
    Sessao.Clear();
    Sessao.GravaLogsExecucao = true;  // the debug lines are part of what is checked
    Sessao.SetIdStore("0");
    platform::RegionalSettings comma;
    comma.decimalSeparator = ',';
    comma.thousandSeparator = '.';
    SetRegionalForTesting(comma);
}

void WebTest::TearDown() {
    if (server_) server_->StopServer();
    server_.reset();
    ResetRegionalForTesting();
    Sessao.Clear();
    TUtil::SetBalancaDirForTesting("");
    TLogTxt::SetBaseDirForTesting("");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void WebTest::StartServer(IScaleAccess& scale) {
    server_ = std::make_unique<TWeightServer>(scale, 0);
    server_->StartServer();
    ASSERT_TRUE(server_->Active());
    ASSERT_GT(server_->BoundPort(), 0);
}

namespace {
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

std::string WebTest::SettingsText() const { return ReadAll(SettingsFilePath()); }

std::string WebTest::LogText() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(TLogTxt::LogDir()))
        all += ReadAll(entry.path().string());
    return all;
}

}  // namespace qb::web::testing
