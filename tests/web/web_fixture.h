#pragma once
// Shared pieces of the endpoint tests: a scale stand-in that records how it
// is used, and a fixture with its own settings folder and a running server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "web/scale_access.h"
#include "web/weight_server.h"

namespace qb::web::testing {

// Stands in for the window: serves a programmed reading and notices when two
// callers are between activation and reading at once.
class FakeScale : public IScaleAccess {
public:
    std::recursive_mutex& ScaleMutex() override { return mutex_; }
    void InicializarBalanca(bool Ativar) override;
    double LerPeso() override;
    void AtualizarIDStore(const std::string& IDStore) override;

    // While held, every reading waits for Release: weighings pile up in the
    // endpoint's queue.
    void Hold();
    void Release();

    std::function<double()> reading = [] { return 1.5; };
    std::chrono::milliseconds readDelay{0};
    bool failActivation = false;

    std::atomic<int> activations{0};
    std::atomic<int> readings{0};
    std::atomic<int> idStoreWrites{0};
    std::atomic<bool> overlapped{false};

private:
    std::recursive_mutex mutex_;
    std::atomic<int> inside_{0};
    std::mutex holdLock_;
    std::condition_variable released_;
    bool held_ = false;
};

// Polls the condition until it holds or the time-out passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A temporary program folder (settings file and logs) and a server on a free
// loopback port.
class WebTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void StartServer(IScaleAccess& scale);
    int Port() const { return server_->BoundPort(); }
    std::string SettingsText() const;
    std::string LogText() const;

    std::string dir_;  // with trailing '/'
    FakeScale scale_;
    std::unique_ptr<TWeightServer> server_;
};

}  // namespace qb::web::testing
