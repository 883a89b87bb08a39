/*
 * Runs queued jobs one by one on a single thread, with the lock released during each job so that
 * Submit and Busy need not wait for it. Both sides share one State under its lock, and one
 * condition variable signals new jobs, the stop request and the thread's end. Finish raises the
 * stop flag and waits for the ended flag; the destructor does the same without a limit, unless an
 * earlier Finish gave up.
 */
#include "app/background_work.h"

#include <exception>

#include "app/log.h"

namespace qb {

BackgroundWork::BackgroundWork() : d(std::make_shared<State>()) {
    // The lambda holds the state and not this, so a detached thread can outlive the object.
    thread_ = std::thread([state = d] { Run(state); });
}

BackgroundWork::~BackgroundWork() {
    bool gaveUp = false;
    {
        std::lock_guard lock(d->lock);
        gaveUp = d->gaveUp && !d->ended;
    }
    if (gaveUp)
        thread_.detach();  // the thread holds its own reference to the state
    else
        Finish(std::chrono::milliseconds::max());
}

bool BackgroundWork::Submit(std::function<void()> job) {
    {
        std::lock_guard lock(d->lock);
        if (d->finishing) return false;
        d->jobs.push_back(std::move(job));
    }
    d->changed.notify_all();
    return true;
}

bool BackgroundWork::Busy() const {
    std::lock_guard lock(d->lock);
    return d->running || !d->jobs.empty();
}

bool BackgroundWork::Finish(std::chrono::milliseconds grace) {
    std::unique_lock lock(d->lock);
    d->finishing = true;
    d->jobs.clear();
    d->changed.notify_all();
    const auto ended = [this] { return d->ended; };
    // Kept apart from wait_for, where adding max() to the current time would overflow.
    if (grace == std::chrono::milliseconds::max()) {
        d->changed.wait(lock, ended);
    } else if (!d->changed.wait_for(lock, grace, ended)) {
        d->gaveUp = true;
        return false;
    }
    lock.unlock();
    // A second Finish finds the thread already joined, and joining again would throw.
    if (thread_.joinable()) thread_.join();
    return true;
}

void BackgroundWork::Run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->lock);
    for (;;) {
        state->changed.wait(lock, [&] { return state->finishing || !state->jobs.empty(); });
        if (state->jobs.empty()) break;  // finishing, nothing left
        std::function<void()> job = std::move(state->jobs.front());
        state->jobs.pop_front();
        state->running = true;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            TLogTxt::Log(std::string("QuembaBalanca - Tarefa em segundo plano: ") + e.what(), lmApplicationError);
        } catch (...) {
            TLogTxt::Log("QuembaBalanca - Tarefa em segundo plano: erro desconhecido", lmApplicationError);
        }
        job = nullptr;  // what the job holds goes before the work counts as idle
        lock.lock();
        state->running = false;
        state->changed.notify_all();
    }
    state->ended = true;
    state->changed.notify_all();
}

}  // namespace qb
