#pragma once
// One thread that runs jobs one after the other, in the order they were handed
// over. The endpoint gives it its weighings and the window its buttons' scale
// work, so that neither the connection thread nor the UI thread ever waits for
// a scale.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qb {

class TJobQueue {
public:
    using Job = std::function<void()>;

    // A job that throws is logged as an error line "<errorPrefix><what>" and
    // the queue goes on with the next one.
    explicit TJobQueue(std::string errorPrefix);
    ~TJobQueue();  // Stop(); jobs not started are dropped here
    TJobQueue(const TJobQueue&) = delete;
    TJobQueue& operator=(const TJobQueue&) = delete;

    // False once stopping has begun: the job was not taken.
    bool Submit(Job job);
    // No job is started or taken from here on; the one in hand goes on.
    void StopTaking();
    // StopTaking, then waits for the job in hand. Returns the jobs that never
    // started, for the caller to dispose of on the thread it chooses. Safe to
    // call more than once.
    std::deque<Job> Stop();

private:
    void Run();

    const std::string errorPrefix_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace qb
