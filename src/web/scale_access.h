#pragma once
// What the weight endpoint needs from the main window. The window implements
// it; the endpoint calls it from its worker threads.
#include <mutex>
#include <string>

namespace qb::web {

class IScaleAccess {
public:
    virtual ~IScaleAccess() = default;
    // Exclusive use of the scale: held for an activation followed by a reading.
    // The window's own activation and weight test take the same lock.
    virtual std::recursive_mutex& ScaleMutex() = 0;
    // Deactivates the scale and, when Ativar, reactivates it with the
    // parameters on screen. Activation errors are logged, not raised.
    virtual void InicializarBalanca(bool Ativar) = 0;
    // One weighing with the time-out on screen: a weight or a result code.
    virtual double LerPeso() = 0;
    // Stores a new store identifier (SetIdStore, then SalvaConfiguracoesIni).
    virtual void AtualizarIDStore(const std::string& IDStore) = 0;
};

}  // namespace qb::web
