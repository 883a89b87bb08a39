#pragma once
// Work that talks to a host (the version check and download, the usage
// report, a check asked for by a link) on a thread of its own, so that no
// window, tray or start-up step ever waits for the network.
//
// Jobs run one at a time, in the order handed over. At the end the work gets
// a grace: a host that still holds a job must not keep the program from
// ending.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qb {

class BackgroundWork {
public:
    BackgroundWork();
    // Waits for the thread unless a Finish gave up on it; then leaves it
    // behind with the state it uses (the process ends next).
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Queues a job and returns at once; false (job dropped) after Finish.
    // A job that throws is ended there; the next one runs all the same.
    bool Submit(std::function<void()> job);
    // True while a job runs or waits. Only tests ask, to wait for the work
    // to be idle; the program never needs to.
    bool Busy() const;
    // Takes no more jobs, drops the waiting ones and gives the one in hand up
    // to grace to finish. True when the thread has ended.
    bool Finish(std::chrono::milliseconds grace);

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> jobs;
        bool running = false;  // a job is in hand
        bool finishing = false;
        bool ended = false;
        bool gaveUp = false;  // a Finish ran out of grace
    };
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> d;
    std::thread thread_;
};

}  // namespace qb
