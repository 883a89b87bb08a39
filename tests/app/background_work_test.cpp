// The network's background work and what the running copy does with a link
// handed over by a later start.
#include "app/background_work.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/startup_handover.h"
#include "platform/text_encoding.h"
#include "log_fixture.h"

namespace qb {
namespace {

// A gate a job waits at until the test opens it.
class Gate {
public:
    void Open() {
        std::lock_guard lock(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void Pass() {
        std::unique_lock lock(lock_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void WaitReached() {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [this] { return reached_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    bool reached_ = false;
};

void WaitIdle(const BackgroundWork& work) {
    while (work.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(LogTest, BackgroundWorkRunsJobsInOrderPastAFailingOne) {
    BackgroundWork work;
    Gate gate;
    std::vector<int> ran;  // written by the work's thread only, read once it is idle
    work.Submit([&] {
        gate.Pass();
        ran.push_back(1);
    });
    work.Submit([] { throw std::runtime_error("host gone"); });
    work.Submit([&] { ran.push_back(3); });
    // the caller was never held up: all three were handed over while the first waits
    gate.WaitReached();
    EXPECT_TRUE(work.Busy());
    gate.Open();
    WaitIdle(work);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_NE(today().find("APP ERROR   - QuembaBalanca - Tarefa em segundo plano: host gone"), std::string::npos)
        << today();
    EXPECT_TRUE(work.Finish(std::chrono::hours(1)));
    EXPECT_FALSE(work.Submit([] {})) << "taken after the end";
}

TEST_F(LogTest, BackgroundWorkEndGivesAStuckJobOnlyItsGrace) {
    auto gate = std::make_shared<Gate>();
    bool waitingJobRan = false;
    {
        BackgroundWork work;
        work.Submit([gate] { gate->Pass(); });
        work.Submit([&waitingJobRan] { waitingJobRan = true; });
        gate->WaitReached();
        // the job in hand still waits for its host: the end does not wait for it
        EXPECT_FALSE(work.Finish(std::chrono::milliseconds(1)));
    }  // left behind, with the state it uses
    gate->Open();
    EXPECT_FALSE(waitingJobRan) << "a waiting job ran after the end";
}

// The running copy and the links of later starts. The clock stands still
// unless the test moves it.
class LinkHandOverTest : public LogTest {
protected:
    int checks = 0;  // update steps run (on the work's thread; read when idle)
    BackgroundWork work;

    LinkHandOver HandOver() {
        return LinkHandOver(work, [this] { ++checks; });
    }
};

TEST_F(LinkHandOverTest, AForcingLinkChecksAtMostOnceAnHour) {
    LinkHandOver links = HandOver();
    struct Step {
        const char* link;
        std::chrono::minutes after;  // clock moved before the link
        int checksThen;
    } steps[] = {
        {"quembaBalanca:LXU=", std::chrono::minutes(0), 1},
        {"quembabalanca:LXU=", std::chrono::minutes(1), 1},  // within the hour
        {"LXU=", std::chrono::minutes(58), 1},               // 59 minutes after the check
        {"quembaBalanca:TWFu", std::chrono::minutes(5), 1},  // no forcing payload
        {"quembaBalanca:", std::chrono::minutes(0), 1},
        {"quembaBalanca:LXU=", std::chrono::minutes(0), 2},  // 64 minutes after the check
    };
    for (const auto& s : steps) {
        clock_.clock().Advance(s.after);
        links.Receive(s.link);
        WaitIdle(work);
        EXPECT_EQ(checks, s.checksThen) << s.link;
    }
    const std::string log = platform::AnsiToUtf8(today());  // the log file is in the ANSI code page
    EXPECT_NE(log.find("QuembaBalanca - Link recebido de uma nova cópia: verificação de atualização pedida"),
              std::string::npos);
    EXPECT_NE(log.find("QuembaBalanca - Link recebido de uma nova cópia: verificação de atualização feita há menos "
                       "de uma hora; não repetida"),
              std::string::npos);
}

TEST_F(LinkHandOverTest, AClockSetBackDoesNotBlockChecks) {
    const DateTime start = clock_.clock().Now();
    LinkHandOver links = HandOver();
    links.Receive("LXU=");
    WaitIdle(work);
    EXPECT_EQ(checks, 1);

    // the clock set back three hours: the last check now lies ahead of it,
    // which is no reason to wait an hour or more
    clock_.clock().Set(start - std::chrono::hours(3));
    links.Receive("LXU=");
    WaitIdle(work);
    EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace qb
