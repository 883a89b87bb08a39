#include "ui/mudancas_tela.h"

#include <QMetaObject>
#include <QThread>

namespace qb::ui {

void TMudancasTela::Executar(std::function<void()> mudanca) {
    if (QThread::currentThread() == thread()) {
        Aplicar();
        mudanca();
        if (depoisDeAplicar) depoisDeAplicar();
        return;
    }
    {
        std::lock_guard lock(FLock);
        FPendentes.push_back({std::string(), std::move(mudanca)});
    }
    Acordar();
}

void TMudancasTela::Substituir(const std::string& chave, std::function<void()> mudanca) {
    {
        std::lock_guard lock(FLock);
        std::erase_if(FPendentes, [&chave](const TPendente& p) { return p.chave == chave; });
        FPendentes.push_back({chave, std::move(mudanca)});
    }
    if (QThread::currentThread() == thread()) {
        Aplicar();
        return;
    }
    if (FVisivel) Acordar();
}

void TMudancasTela::Acordar() {
    // one wake-up on its way is enough: it applies everything queued by then
    if (FAcordado.exchange(true)) return;
    // The wake-up carries no data: the changes travel through FLock, which
    // every thread (and the thread checker) sees.
    QMetaObject::invokeMethod(this, "Aplicar", Qt::QueuedConnection);
}

void TMudancasTela::Aplicar() {
    FAcordado = false;  // changes queued from here on ask for a new wake-up
    bool aplicou = false;
    for (;;) {
        std::function<void()> mudanca;
        {
            std::lock_guard lock(FLock);
            if (FPendentes.empty()) break;
            mudanca = std::move(FPendentes.front().mudanca);
            FPendentes.pop_front();
        }
        mudanca();
        aplicou = true;
    }
    if (aplicou && depoisDeAplicar) depoisDeAplicar();
}

}  // namespace qb::ui
