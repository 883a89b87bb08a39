/*
 * A mutex-guarded deque feeds one worker thread: Enfileirar appends and wakes it, Executar takes
 * from the front, and Encerrar sets the flag that stops both.
 */
#include "ui/fila_de_trabalho.h"

namespace qb::ui {

// FThread is declared last, so the lock, queue and flag exist before Executar uses them.
TFilaDeTrabalho::TFilaDeTrabalho() : FThread([this] { Executar(); }) {}

TFilaDeTrabalho::~TFilaDeTrabalho() { Encerrar(); }

void TFilaDeTrabalho::Enfileirar(std::function<void()> tarefa) {
    {
        std::lock_guard lock(FLock);
        if (FEncerrada) return;
        FTarefas.push_back(std::move(tarefa));
    }
    FAviso.notify_one();
}

void TFilaDeTrabalho::Encerrar() {
    {
        std::lock_guard lock(FLock);
        FEncerrada = true;
        FTarefas.clear();
    }
    FAviso.notify_one();
    if (FThread.joinable()) FThread.join();
}

void TFilaDeTrabalho::Executar() {
    for (;;) {
        std::function<void()> tarefa;
        {
            std::unique_lock lock(FLock);
            FAviso.wait(lock, [this] { return FEncerrada || !FTarefas.empty(); });
            if (FEncerrada) return;
            tarefa = std::move(FTarefas.front());
            FTarefas.pop_front();
        }
        // Runs with FLock released, so Enfileirar never waits for a task to finish.
        tarefa();
    }
}

}  // namespace qb::ui
