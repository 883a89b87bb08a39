/*
 * Runs queued jobs one by one on a single thread; Submit and Run meet at a mutex-guarded queue,
 * and the stop flag ends the loop with the waiting jobs left in place for Stop to return.
 */
#include "web/scale_worker.h"

#include <exception>
#include <utility>

#include "app/log.h"

namespace qb::web {

// Run starts here, so thread_ must stay the last member: the mutex, queue and flag have to exist
// first.
TScaleWorker::TScaleWorker() : thread_([this] { Run(); }) {}

TScaleWorker::~TScaleWorker() { Stop(); }

bool TScaleWorker::Submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void TScaleWorker::StopTaking() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
}

std::deque<TScaleWorker::Job> TScaleWorker::Stop() {
    StopTaking();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return std::exchange(jobs_, {});
}

void TScaleWorker::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Tested before the queue, so jobs still waiting are not run.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& e) {
            TLogTxt::Log(std::string("quembaBalanca - IdHTTPServer1CommandGet: ") + e.what(), lmApplicationError);
        }
    }
}

}  // namespace qb::web
