/*
 * Sets the store id and saves the settings under one held lock.
 */
#include "app/id_store.h"

#include <mutex>

#include "app/sessao.h"

namespace qb {

void AtualizarIDStore(const std::string& IDStore) {
    std::lock_guard lock(SessaoLock());
    Sessao.SetIdStore(IDStore);
    Sessao.SalvaConfiguracoesIni();
}

}  // namespace qb
