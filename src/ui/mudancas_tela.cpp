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
    {
        std::lock_guard lock(FLock);
        FPendentes.push_back(std::move(mudanca));
    }
    // The wake-up carries no data: the change itself travels through FLock,
    // which every thread (and the thread checker) sees.
    QMetaObject::invokeMethod(this, "Aplicar", Qt::QueuedConnection);
}

void TMudancasTela::Aplicar() {
    for (;;) {
        std::function<void()> mudanca;
        {
            std::lock_guard lock(FLock);
            if (FPendentes.empty()) return;
            mudanca = std::move(FPendentes.front());
            FPendentes.pop_front();
        }
        mudanca();
    }
}

}  // namespace qb::ui
