// The weighing service's queue: one job at a time in the order given, a short
// queue of weighings, askers that left are skipped, and the end answers every
// job that never ran.
#include "scale/weighing_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/log.h"
#include "app/sessao.h"
#include "platform/platform.h"

namespace qb::scale {
namespace {

using namespace std::chrono_literals;

// Holds the worker until Release: what is submitted meanwhile waits.
class Hold {
public:
    explicit Hold(TWeighingService& service) {
        service.SubmitWork({[this] {
                                entered_.set_value();
                                released_.get_future().wait();
                            },
                            {},
                            {}});
        entered_.get_future().wait();
    }
    ~Hold() { Release(); }
    void Release() {
        if (!done_.exchange(true)) released_.set_value();
    }

private:
    std::promise<void> entered_, released_;
    std::atomic<bool> done_{false};
};

TEST(WeighingService, RunsEveryJobOneAtATimeInTheOrderGiven) {
    TWeighingService service;
    std::mutex m;
    std::vector<int> order;
    int running = 0, mostAtOnce = 0;
    std::promise<void> last;
    for (int i = 0; i < 50; ++i) {
        TScaleJob job{[&, i] {
                          {
                              std::lock_guard lock(m);
                              mostAtOnce = std::max(mostAtOnce, ++running);
                              order.push_back(i);
                          }
                          std::lock_guard lock(m);
                          --running;
                          if (i == 49) last.set_value();
                      },
                      {},
                      {}};
        // weighings and the window's work share the one queue (a few
        // weighings: no more than their room may wait)
        const auto admission = i % 10 != 0 ? service.SubmitWork(std::move(job)) : service.SubmitWeighing(std::move(job));
        ASSERT_EQ(admission, TAdmission::Queued);
    }
    ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(mostAtOnce, 1);
}

TEST(WeighingService, OnlyEightWeighingsWaitAndAskersThatLeftAreSkipped) {
    TWeighingService service;
    Hold hold(service);
    std::atomic<int> ran{0};
    std::vector<std::shared_ptr<std::atomic<bool>>> gone;
    for (std::size_t i = 0; i < TWeighingService::kMaxWaitingWeighings; ++i) {
        gone.push_back(std::make_shared<std::atomic<bool>>(false));
        ASSERT_EQ(service.SubmitWeighing({[&] { ++ran; }, {}, [g = gone.back()] { return g->load(); }}),
                  TAdmission::Queued);
    }
    EXPECT_EQ(service.SubmitWeighing({[&] { ++ran; }, {}, {}}), TAdmission::QueueFull);
    // the window's work is not counted against the weighings' room
    EXPECT_EQ(service.SubmitWork({[&] { ++ran; }, {}, {}}), TAdmission::Queued);

    // two askers hang up: their places are free again, and they never run
    gone[0]->store(true);
    gone[5]->store(true);
    EXPECT_EQ(service.SubmitWeighing({[&] { ++ran; }, {}, {}}), TAdmission::Queued);
    EXPECT_EQ(service.SubmitWeighing({[&] { ++ran; }, {}, {}}), TAdmission::Queued);
    EXPECT_EQ(service.SubmitWeighing({[&] { ++ran; }, {}, {}}), TAdmission::QueueFull);

    std::promise<void> drained;
    service.SubmitWork({[&] { drained.set_value(); }, {}, {}});
    hold.Release();
    ASSERT_EQ(drained.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(ran, 6 + 1 + 2);
}

TEST(WeighingService, TheEndWaitsForTheJobInHandAndAnswersEveryQueuedOne) {
    TWeighingService service;
    std::promise<void> entered, release;
    std::atomic<bool> firstFinished{false};
    service.SubmitWeighing({[&] {
                                entered.set_value();
                                release.get_future().wait();
                                firstFinished = true;
                            },
                            {},
                            {}});
    entered.get_future().wait();
    std::atomic<int> laterRan{0}, answered{0}, goneAnswered{0};
    for (int i = 0; i < 3; ++i) service.SubmitWeighing({[&] { ++laterRan; }, [&] { ++answered; }, {}});
    service.SubmitWeighing({[&] { ++laterRan; }, [&] { ++goneAnswered; }, [] { return true; }});

    // the end begins without waiting: queued jobs are answered at once
    service.BeginEnd();
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(goneAnswered, 0) << "nobody is left to answer";
    EXPECT_TRUE(service.Ending());
    EXPECT_EQ(service.SubmitWeighing({[&] { ++laterRan; }, {}, {}}), TAdmission::Ending);

    auto stopped = std::async(std::launch::async, [&] { service.Stop(); });
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout) << "Stop must wait for the job in hand";
    release.set_value();
    stopped.get();
    EXPECT_TRUE(firstFinished);
    EXPECT_EQ(laterRan, 0);
    service.Stop();  // a second Stop is harmless
}

TEST(WeighingService, AJobThatThrowsIsLoggedAndTheNextOneRuns) {
    const auto dir = std::filesystem::temp_directory_path() / "qb-service-log";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    TLogTxt::SetBaseDirForTesting(dir.string() + "/");
    Sessao.Clear();
    Sessao.Identificador = "s1";
    {
        TWeighingService service;
        std::promise<void> next;
        service.SubmitWork({[] { throw std::runtime_error("porta fechada"); }, {}, {}});
        service.SubmitWork({[] { throw 42; }, {}, {}});
        service.SubmitWork({[&] { next.set_value(); }, {}, {}});
        EXPECT_EQ(next.get_future().wait_for(10s), std::future_status::ready);
    }
    std::string log;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            log += text.str();
        }
    // the file is in the system's code page
    EXPECT_NE(log.find(platform::Utf8ToAnsi("QuembaBalanca - fila da balança - porta fechada")), std::string::npos) << log;
    EXPECT_NE(log.find(platform::Utf8ToAnsi("QuembaBalanca - fila da balança - erro desconhecido")), std::string::npos)
        << log;
    Sessao.Clear();
    TLogTxt::SetBaseDirForTesting("");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qb::scale
