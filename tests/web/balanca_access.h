#pragma once
// A window-less IScaleAccess over a real TBalanca: activation and reading as
// the main window does them, with fixed "screen" values instead of controls.
#include <atomic>
#include <mutex>
#include <string>

#include "scale/balanca.h"
#include "web/scale_access.h"

namespace qb::web::testing {

struct ScaleScreen {
    scale::TBalancaModelo modelo = scale::balNenhum;
    std::string porta;
    int baud = 9600;
    int dataBits = 8;
    int timeOutMs = 3000;
};

class BalancaAccess : public IScaleAccess {
public:
    explicit BalancaAccess(ScaleScreen screen) : screen_(std::move(screen)) {}
    ~BalancaAccess() override;

    std::recursive_mutex& ScaleMutex() override { return mutex_; }
    void InicializarBalanca(bool Ativar) override;
    double LerPeso() override;
    void AtualizarIDStore(const std::string& IDStore) override;

    scale::TBalanca& Balanca() { return balanca_; }
    bool Conectada() const { return conectada_; }

private:
    ScaleScreen screen_;
    std::recursive_mutex mutex_;
    scale::TBalanca balanca_;
    std::atomic<bool> conectada_{false};
};

}  // namespace qb::web::testing
