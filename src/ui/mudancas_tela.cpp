/*
 * Holds closures in a queue under lock_ until Aplicar runs them on this object's thread. Each way
 * in queues first and wakes second, so the wake-up finds the change there.
 */
#include "ui/mudancas_tela.h"

#include <QMetaObject>
#include <QThread>

namespace qb::ui {

void ScreenChanges::Executar(std::function<void()> mudanca) {
    if (QThread::currentThread() == thread()) {
        Aplicar();
        mudanca();
        return;
    }
    Postar(std::move(mudanca));
}

void ScreenChanges::Postar(std::function<void()> mudanca) {
    Enfileirar(std::string(), std::move(mudanca));
    Acordar();
}

void ScreenChanges::Substituir(const std::string& chave, std::function<void()> mudanca) {
    Enfileirar(chave, std::move(mudanca));
    Acordar();
}

void ScreenChanges::Enfileirar(const std::string& chave, std::function<void()> mudanca) {
    std::lock_guard lock(lock_);
    // The replacement goes to the back and does not inherit the old place: A, k1, B followed by a
    // new k2 leaves A, B, k2.
    if (!chave.empty()) std::erase_if(pending_, [&chave](const PendingChange& p) { return p.chave == chave; });
    pending_.push_back({chave, std::move(mudanca)});
}

void ScreenChanges::Acordar() {
    // one wake-up on its way is enough: it applies everything queued by then
    if (wakeUpPending_.exchange(true)) return;
    QMetaObject::invokeMethod(this, "Aplicar", Qt::QueuedConnection);
}

void ScreenChanges::Aplicar() {
    wakeUpPending_ = false;  // changes queued from here on ask for a new wake-up
    for (;;) {
        std::function<void()> mudanca;
        {
            std::lock_guard lock(lock_);
            if (pending_.empty()) break;
            mudanca = std::move(pending_.front().mudanca);
            pending_.pop_front();
        }
        // Runs with the lock released and the entry already removed, so a change may queue others
        // or re-enter Aplicar without a deadlock or a second run.
        mudanca();
    }
}

}  // namespace qb::ui
