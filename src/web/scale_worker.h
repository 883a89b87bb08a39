#pragma once
// The one thread that does the endpoint's scale work: weighings run one after
// the other in the order they were handed over, so the thread that accepts and
// parses connections never waits for a scale.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qb::web {

class TScaleWorker {
public:
    using Job = std::function<void()>;

    TScaleWorker();
    ~TScaleWorker();  // Stop(); jobs not started are dropped here
    TScaleWorker(const TScaleWorker&) = delete;
    TScaleWorker& operator=(const TScaleWorker&) = delete;

    // False once stopping has begun: the job was not taken.
    bool Submit(Job job);
    // No job is started or taken from here on; the one in hand goes on.
    void StopTaking();
    // StopTaking, then waits for the job in hand. Returns the jobs that never
    // started, for the caller to dispose of on the thread it chooses.
    std::deque<Job> Stop();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qb::web
