/*
 * Runs submitted jobs on one worker thread. Submit appends under the mutex and wakes Run, which
 * takes the front job and calls it with the mutex released, so jobs may submit more.
 */
#include "app/job_queue.h"

#include <exception>
#include <utility>

#include "app/log.h"

namespace qb {

TJobQueue::TJobQueue(std::string errorPrefix)
    : errorPrefix_(std::move(errorPrefix)), thread_([this] { Run(); }) {}

TJobQueue::~TJobQueue() { Stop(); }

bool TJobQueue::Submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void TJobQueue::StopTaking() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
}

std::deque<TJobQueue::Job> TJobQueue::Stop() {
    StopTaking();
    // Must not be reached from a job, since a thread cannot join itself.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return std::exchange(jobs_, {});
}

void TJobQueue::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Tested before the queue is touched, so waiting jobs stay behind for Stop to return.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& e) {
            TLogTxt::Log(errorPrefix_ + e.what(), lmApplicationError);
        } catch (...) {
            TLogTxt::Log(errorPrefix_ + "erro desconhecido", lmApplicationError);
        }
    }
}

}  // namespace qb
