#pragma once
// Changes of the window's controls asked for by threads other than the UI
// thread. They are queued under a plain mutex and applied by the UI thread in
// the order they were asked for; the asking thread never waits.
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace qb::ui {

class TMudancasTela : public QObject {
    Q_OBJECT

public:
    explicit TMudancasTela(QObject* parent) : QObject(parent) {}

    // On the UI thread: applies what is still queued, then this change.
    // On any other thread: queues it and wakes the UI thread.
    void Executar(std::function<void()> mudanca);

    // Applies every queued change (UI thread). A change may open a modal box;
    // changes queued meanwhile are applied by the box's own event loop.
    Q_INVOKABLE void Aplicar();

private:
    std::mutex FLock;
    std::deque<std::function<void()>> FPendentes;
};

}  // namespace qb::ui
