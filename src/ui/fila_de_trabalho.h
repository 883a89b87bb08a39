#pragma once
// One thread that runs the buttons' scale work in the order of the clicks, so
// that the UI thread never waits for the scale (nor for a request that holds
// it).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qb::ui {

class TFilaDeTrabalho {
public:
    TFilaDeTrabalho();
    ~TFilaDeTrabalho();  // Encerrar
    TFilaDeTrabalho(const TFilaDeTrabalho&) = delete;
    TFilaDeTrabalho& operator=(const TFilaDeTrabalho&) = delete;

    // Queues a task; ignored once the queue has ended. A task must not throw.
    void Enfileirar(std::function<void()> tarefa);
    // Drops the tasks not yet started, waits for the running one and ends the
    // thread. Safe to call more than once.
    void Encerrar();

private:
    void Executar();

    std::mutex FLock;
    std::condition_variable FAviso;
    std::deque<std::function<void()>> FTarefas;
    bool FEncerrada = false;
    std::thread FThread;
};

}  // namespace qb::ui
