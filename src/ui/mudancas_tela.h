#pragma once
// Changes of the window's controls asked for by threads other than the UI
// thread. They are queued under a plain mutex and applied by the UI thread in
// the order they were asked for; the asking thread never waits.
//
// A change with a key replaces the one of the same key still waiting (only
// the latest status or reading matters), so the queue stays short however
// many requests the endpoint serves. While the window is hidden nothing wakes
// the UI thread: the changes wait and are applied when it is shown.
#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace qb::ui {

class TMudancasTela : public QObject {
    Q_OBJECT

public:
    explicit TMudancasTela(QObject* parent) : QObject(parent) {}

    // On the UI thread: applies what is still queued, then this change.
    // On any other thread: queues it and wakes the UI thread.
    void Executar(std::function<void()> mudanca);
    // The same for a change that replaces a waiting one of the same key, and
    // wakes the UI thread only while the window is shown.
    void Substituir(const std::string& chave, std::function<void()> mudanca);

    // The window is shown (true) or hidden (false); any thread may read it.
    void SetVisivel(bool visivel) { FVisivel = visivel; }

    // Applies every queued change (UI thread). A change may open a modal box;
    // changes queued meanwhile are applied by the box's own event loop.
    Q_INVOKABLE void Aplicar();

    // Called on the UI thread after each Aplicar that applied something.
    std::function<void()> depoisDeAplicar;

private:
    struct TPendente {
        std::string chave;  // "" for a change that replaces nothing
        std::function<void()> mudanca;
    };
    void Acordar();

    std::mutex FLock;
    std::deque<TPendente> FPendentes;
    std::atomic<bool> FVisivel{false};
    std::atomic<bool> FAcordado{false};  // a wake-up is on its way
};

}  // namespace qb::ui
