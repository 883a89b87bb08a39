#include "ui/mudancas_tela.h"

#include <QMetaObject>
#include <QThread>

namespace qb::ui {

void TMudancasTela::Executar(std::function<void()> mudanca) {
    if (QThread::currentThread() == thread()) {
        Aplicar();
        mudanca();
        return;
    }
    Postar(std::move(mudanca));
}

void TMudancasTela::Postar(std::function<void()> mudanca) {
    Enfileirar(std::string(), std::move(mudanca));
    Acordar();
}

void TMudancasTela::Substituir(const std::string& chave, std::function<void()> mudanca) {
    Enfileirar(chave, std::move(mudanca));
    Acordar();
}

void TMudancasTela::Enfileirar(const std::string& chave, std::function<void()> mudanca) {
    std::lock_guard lock(FLock);
    if (!chave.empty()) std::erase_if(FPendentes, [&chave](const TPendente& p) { return p.chave == chave; });
    FPendentes.push_back({chave, std::move(mudanca)});
}

void TMudancasTela::Acordar() {
    // one wake-up on its way is enough: it applies everything queued by then
    if (FAcordado.exchange(true)) return;
    QMetaObject::invokeMethod(this, "Aplicar", Qt::QueuedConnection);
}

void TMudancasTela::Aplicar() {
    FAcordado = false;  // changes queued from here on ask for a new wake-up
    for (;;) {
        std::function<void()> mudanca;
        {
            std::lock_guard lock(FLock);
            if (FPendentes.empty()) break;
            mudanca = std::move(FPendentes.front().mudanca);
            FPendentes.pop_front();
        }
        mudanca();
    }
}

}  // namespace qb::ui
