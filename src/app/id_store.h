#pragma once
// AtualizarIDStore: stores a new store identifier. Kept apart from the window
// so that the weight endpoint can store the id it receives without it.
#include <string>

namespace qb {

// Sessao.SetIdStore(IDStore), then Sessao.SalvaConfiguracoesIni, under the
// settings lock. Errors of the settings file pass to the caller.
void AtualizarIDStore(const std::string& IDStore);

}  // namespace qb
