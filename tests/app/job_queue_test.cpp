/*
 * Drives TJobQueue with small lambdas and checks their order, what Stop does with waiting jobs,
 * and what happens when a job throws. Promises and futures act as gates between the test thread
 * and the jobs, so each check runs at a known point. The jobs capture locals by reference, so
 * those locals must outlive any job that can still run.
 */
#include "app/job_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/log.h"
#include "app/sessao.h"
#include "test_support.h"

namespace qb {
namespace {

TEST(JobQueue, RunsJobsOneAtATimeInTheOrderGiven) {
    std::mutex m;
    std::vector<int> order;
    int running = 0, mostAtOnce = 0;
    std::promise<void> done;
    {
        TJobQueue queue("test: ");
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(queue.Submit([&, i] {
                {
                    std::lock_guard lock(m);
                    mostAtOnce = std::max(mostAtOnce, ++running);
                    order.push_back(i);
                }
                // The lock is dropped and taken again before running goes down, leaving a gap in
                // which a second job running at once would raise mostAtOnce to 2.
                std::lock_guard lock(m);
                --running;
                if (i == 49) done.set_value();
            }));
        }
        done.get_future().wait();
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(mostAtOnce, 1);
}

TEST(JobQueue, StopWaitsForTheJobInHandAndHandsBackTheRest) {
    TJobQueue queue("test: ");
    std::promise<void> entered, release;
    bool firstFinished = false;
    ASSERT_TRUE(queue.Submit([&] {
        entered.set_value();
        release.get_future().wait();
        firstFinished = true;
    }));
    // Without this wait Stop could find the first job still queued, and the count of two pending
    // jobs would not be certain.
    entered.get_future().wait();
    int laterRan = 0;
    ASSERT_TRUE(queue.Submit([&] { ++laterRan; }));
    ASSERT_TRUE(queue.Submit([&] { ++laterRan; }));

    // Stop runs on another thread because it blocks until release is set below; called here, it
    // would wait forever.
    auto stopped = std::async(std::launch::async, [&] { return queue.Stop(); });
    // Stop must not return while the job in hand still runs
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    auto pending = stopped.get();

    EXPECT_TRUE(firstFinished);
    EXPECT_EQ(laterRan, 0);
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_FALSE(queue.Submit([&] { ++laterRan; }));
    EXPECT_TRUE(queue.Stop().empty());  // a second Stop is harmless
    EXPECT_EQ(laterRan, 0);
}

TEST(JobQueue, AJobThatThrowsIsLoggedAndTheNextOneRuns) {
    test::TempDir dir;
    TLogTxt::SetBaseDirForTesting(dir.dir());
    Sessao.Clear();
    Sessao.Identificador = "q1";
    std::promise<void> next;
    {
        TJobQueue queue("quembaBalanca - Fila: ");
        queue.Submit([] { throw std::runtime_error("porta fechada"); });
        // An int is not a std::exception and carries no message, so the log is expected to say
        // "erro desconhecido".
        queue.Submit([] { throw 42; });
        queue.Submit([&] { next.set_value(); });
        // Jobs run in order, so this one running shows the queue survived both throws; the limit
        // turns a dead queue into a failure, not a hang.
        EXPECT_EQ(next.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    std::string log;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file()) log += test::ReadAll(entry.path().string());
    EXPECT_NE(log.find("quembaBalanca - Fila: porta fechada"), std::string::npos) << log;
    EXPECT_NE(log.find("quembaBalanca - Fila: erro desconhecido"), std::string::npos) << log;
    Sessao.Clear();
    TLogTxt::SetBaseDirForTesting("");
}

}  // namespace
}  // namespace qb
