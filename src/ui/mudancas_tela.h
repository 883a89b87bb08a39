#pragma once
// Changes of the window's controls asked for by threads other than the UI
// thread (a job's completion, a detection's progress). They are queued under
// a plain mutex and applied by the UI thread in the order they were asked
// for; the asking thread never waits. The wake-up travels by name and
// carries nothing; it is dropped with this object (a child of the window).
//
// A change with a key replaces the one of the same key still waiting (only
// the latest progress matters), so the queue stays short.
#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace qb::ui {

class ScreenChanges : public QObject {
    Q_OBJECT

public:
    explicit ScreenChanges(QObject* parent) : QObject(parent) {}

    // On the UI thread: applies what is still queued, then this change.
    // On any other thread: queues it and wakes the UI thread.
    void Executar(std::function<void()> mudanca);
    // Queues the change and wakes the UI thread, from any thread: it runs
    // from the event loop, never inside the caller.
    void Postar(std::function<void()> mudanca);
    // Queues a change that replaces a waiting one of the same key, and wakes
    // the UI thread.
    void Substituir(const std::string& chave, std::function<void()> mudanca);

    // Applies every queued change (UI thread). A change may open a modal box;
    // changes queued meanwhile are applied by the box's own event loop.
    Q_INVOKABLE void Aplicar();

private:
    struct PendingChange {
        std::string chave;  // "" for a change that replaces nothing
        std::function<void()> mudanca;
    };
    void Enfileirar(const std::string& chave, std::function<void()> mudanca);
    void Acordar();

    std::mutex lock_;
    std::deque<PendingChange> pending_;
    std::atomic<bool> wakeUpPending_{false};  // a wake-up is on its way
};

}  // namespace qb::ui
