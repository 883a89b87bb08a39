/*
 * Drives one TBalanca from fixed screen values, with activation, reading and destruction taking
 * turns on one recursive mutex. LerPeso relies on an earlier InicializarBalanca(true) that
 * succeeded. The store id goes straight to Sessao without that mutex.
 */
#include "balanca_access.h"

#include "app/log.h"
#include "app/sessao.h"

namespace qb::web::testing {

BalancaAccess::~BalancaAccess() {
    std::lock_guard lock(mutex_);
    try {
        balanca_.Desativar();
    } catch (...) {
    }
}

void BalancaAccess::InicializarBalanca(bool Ativar) {
    std::lock_guard lock(mutex_);
    // Settings change only after this deactivation. With Ativar false, nothing more happens.
    balanca_.Desativar();
    conectada_ = false;
    if (!Ativar) return;
    balanca_.SetModelo(screen_.modelo);
    balanca_.Device().SetBaud(screen_.baud);
    balanca_.Device().SetData(screen_.dataBits);
    balanca_.Device().SetPorta(screen_.porta);
    if (balanca_.Modelo() == scale::balNenhum || balanca_.Device().Porta().empty()) return;
    try {
        balanca_.Ativar();
        conectada_ = true;
    } catch (const std::exception& e) {
        // A failed activation is logged, not rethrown; callers see it as Conectada() staying
        // false.
        TLogTxt::Log(std::string("TfrmPrincipal - InicializarBalanca - Ativar: Verifique as configurações da Balança") +
                         e.what(),
                     lmApplicationError);
    }
}

double BalancaAccess::LerPeso() {
    std::lock_guard lock(mutex_);
    return balanca_.LePeso(screen_.timeOutMs);
}

void BalancaAccess::AtualizarIDStore(const std::string& IDStore) {
    Sessao.SetIdStore(IDStore);
    Sessao.SalvaConfiguracoesIni();
}

}  // namespace qb::web::testing
