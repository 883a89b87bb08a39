// The weighing service's queue: one job at a time in the order given,
// requests that share readings, askers that left are skipped, and the end
// answers every job and request that never ran. Whoever shows the status is
// told once per job or shared reading.
#include "scale/weighing_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/log.h"
#include "app/sessao.h"
#include "fake_serial_line.h"
#include "platform/text_encoding.h"
#include "scale/balanca.h"
#include "scale/balanca_class.h"

namespace qb::scale {
namespace {

using namespace std::chrono_literals;

// Holds the worker until Release: what is submitted meanwhile waits. The job
// keeps its own reference to the release, because the worker may reach its
// wait only after the Hold is gone.
class Hold {
public:
    // Returns only once the worker is inside the holding job. From then on that job is no longer
    // in the queue, and whatever is submitted next stays there until Release.
    explicit Hold(WeighingService& service) {
        // A promise cannot be copied, but a shared_ptr to it can, so the lambda that captures it
        // stays copyable.
        auto entered = std::make_shared<std::promise<void>>();
        std::future<void> enteredFuture = entered->get_future();
        std::shared_future<void> released = released_.get_future().share();
        service.SubmitWork({[entered, released] {
                                entered->set_value();
                                released.wait();
                            },
                            {},
                            {}});
        enteredFuture.wait();
    }
    // Also frees the worker when a test leaves early on a failed ASSERT. A Hold declared after its
    // service is destroyed before it, so the service does not have to end while its worker is
    // still blocked here.
    ~Hold() { Release(); }
    void Release() {
        // A test may call Release and the destructor calls it again. A second set_value on the
        // same promise would throw, so the exchange lets only the first caller through.
        if (!done_.exchange(true)) released_.set_value();
    }

private:
    std::promise<void> released_;
    std::atomic<bool> done_{false};
};

// Weighing requests whose readings count up from 1; each records the reading
// it was answered with (0: not answered).
class Requests {
public:
    // The order of the Make calls gives the index used by Answer and Leave. The callbacks hold
    // this object's address, so it has to live until the service has run or dropped the request.
    WeighingRequest Make(std::function<void()> duringReading = {}, std::shared_ptr<IAnswerBatch> batch = {}) {
        auto answer = std::make_shared<std::atomic<double>>(0);
        auto gone = std::make_shared<std::atomic<bool>>(false);
        answers_.push_back(answer);
        gone_.push_back(gone);
        return {[this, duringReading] {
                    // The hook runs before the count goes up, so during the first reading it still
                    // sees readings equal to 0.
                    if (duringReading) duringReading();
                    return static_cast<double>(++readings);
                },
                [this, answer](double peso) {
                    answer->store(peso);
                    ++answered;
                },
                [this] { ++dropped; }, [gone] { return gone->load(); }, std::move(batch)};
    }
    double Answer(std::size_t i) const { return answers_.at(i)->load(); }
    void Leave(std::size_t i) { gone_.at(i)->store(true); }

    // Atomic because the worker changes them while the test's thread reads them.
    std::atomic<int> readings{0}, answered{0}, dropped{0};

private:
    // Held by pointer because the callbacks need the same value as the vector, and because an
    // atomic can be neither copied nor moved when the vector grows.
    std::vector<std::shared_ptr<std::atomic<double>>> answers_;
    std::vector<std::shared_ptr<std::atomic<bool>>> gone_;
};

// Counts its deliveries and what had been answered (or dropped) by the
// requests it was given to when each came.
class CountingBatch final : public IAnswerBatch {
public:
    explicit CountingBatch(const Requests& requests) : requests_(requests) {}
    // Recording the running total shows the order as well as the number of deliveries: a delivery
    // made too early would note a smaller figure. The vector has no lock, as the tests read it
    // after Drain or BeginEnd has returned.
    void Deliver() override { seen.push_back(requests_.answered + requests_.dropped); }
    std::vector<int> seen;

private:
    const Requests& requests_;
};

// Waits for every job submitted before it.
void Drain(WeighingService& service) {
    // Works because jobs run in the order given: when this one runs, the earlier ones are over. It
    // would wait forever if called while a Hold still keeps the worker, or once the end has begun,
    // since the job would then not run.
    std::promise<void> drained;
    service.SubmitWork({[&] { drained.set_value(); }, {}, {}});
    drained.get_future().wait();
}

TEST(WeighingService, RunsEveryJobOneAtATimeInTheOrderGiven) {
    WeighingService service;
    std::mutex m;
    std::vector<int> order;
    int running = 0, mostAtOnce = 0;
    for (int i = 0; i < 50; ++i) {
        // The job counts itself in and out under two separate locks and is running in between. If
        // a second worker took a job at that moment, mostAtOnce could reach 2.
        ASSERT_EQ(service.SubmitWork({[&, i] {
                                          {
                                              std::lock_guard lock(m);
                                              mostAtOnce = std::max(mostAtOnce, ++running);
                                              order.push_back(i);
                                          }
                                          std::lock_guard lock(m);
                                          --running;
                                      },
                                      {},
                                      {}}),
                  Admission::Queued);
    }
    Drain(service);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(mostAtOnce, 1);
}

TEST(WeighingService, EveryRequestWaitingWhenAReadingStartsSharesItAndButtonWorkKeepsItsPlace) {
    WeighingService service;
    // Keeps the worker busy while the queue is built, so the whole mix is waiting before the first
    // of it runs.
    Hold hold(service);
    std::mutex m;
    std::vector<std::string> order;
    auto note = [&](const std::string& what) {
        std::lock_guard lock(m);
        order.push_back(what);
    };
    Requests requests;
    service.SubmitWork({[&] { note("A"); }, {}, {}});
    constexpr int kRequests = 300;  // no count of waiting requests refuses one
    for (int i = 0; i < kRequests / 2; ++i)
        ASSERT_EQ(service.SubmitWeighing(requests.Make([&] { note("reading"); })), Admission::Queued);
    service.SubmitWork({[&] { note("B"); }, {}, {}});
    for (int i = kRequests / 2; i < kRequests; ++i)
        ASSERT_EQ(service.SubmitWeighing(requests.Make([&] { note("reading"); })), Admission::Queued);
    // 300 requests and the two jobs make 302; the job that holds the worker is not counted as
    // waiting.
    EXPECT_EQ(service.Waiting(), static_cast<std::size_t>(kRequests + 2));
    // three of them hang up before their reading: they are left out
    for (std::size_t gone : {0, 7, kRequests - 1}) requests.Leave(gone);
    EXPECT_EQ(service.Waiting(), static_cast<std::size_t>(kRequests - 3 + 2));

    hold.Release();
    Drain(service);
    // The queue was A, 150 requests, B, 150 requests. The reading runs at the place of the first
    // group and takes the second group with it, so nothing is left to read after B.
    EXPECT_EQ(order, (std::vector<std::string>{"A", "reading", "B"}));
    EXPECT_EQ(requests.readings, 1);
    EXPECT_EQ(requests.answered, kRequests - 3);
    // Requests 1 and 298 stand on different sides of B and still carry the same reading.
    EXPECT_EQ(requests.Answer(1), 1.0);
    EXPECT_EQ(requests.Answer(kRequests - 2), 1.0);
    EXPECT_EQ(requests.Answer(0), 0.0) << "a request that left gets nothing";
}

TEST(WeighingService, ARequestThatArrivesDuringAReadingWaitsForTheNextOne) {
    WeighingService service;
    Requests requests;
    std::promise<void> underWay, finish;
    auto finishing = finish.get_future().share();
    service.SubmitWeighing(requests.Make([&] {
        // The condition keeps set_value from being called twice on the same promise, which would
        // throw.
        if (requests.readings == 0) {  // the first reading waits until told
            underWay.set_value();
            finishing.wait();
        }
    }));
    // Without this wait the next two requests could be queued before the first reading began, and
    // would then share it.
    underWay.get_future().wait();
    service.SubmitWeighing(requests.Make());
    service.SubmitWeighing(requests.Make());
    finish.set_value();
    Drain(service);
    EXPECT_EQ(requests.Answer(0), 1.0);
    // The first reading was under way when requests 1 and 2 came, so it answers request 0 alone
    // with 1. The next reading answers the other two with 2.
    EXPECT_EQ(requests.Answer(1), 2.0) << "answered by a reading that started before it arrived";
    EXPECT_EQ(requests.Answer(2), 2.0);
    EXPECT_EQ(requests.readings, 2);
}

TEST(WeighingService, RequestsThatAllLeftStartNoReading) {
    WeighingService service;
    Hold hold(service);
    Requests requests;
    for (int i = 0; i < 1000; ++i) {
        service.SubmitWeighing(requests.Make());
        requests.Leave(i);
    }
    // A request stops counting as soon as its asker has gone, even though the worker has had no
    // chance to look at the queue.
    EXPECT_EQ(service.Waiting(), 0u);
    hold.Release();
    Drain(service);
    EXPECT_EQ(requests.readings, 0);
    // Those that left get neither callback: no answer and no notice of being dropped.
    EXPECT_EQ(requests.answered + requests.dropped, 0);
}

TEST(WeighingService, AReadingThatThrowsAnswersItsRequestsWithTheCommunicationError) {
    WeighingService service;
    Hold hold(service);
    std::atomic<int> answered{0};
    std::atomic<double> peso{0};
    // Both requests are queued behind the Hold and share the reading that fails. The failure comes
    // through the normal answer callback with the error code, not as a dropped request. The three
    // empty fields are accepted, and a request without a "gone" check counts as still there.
    for (int i = 0; i < 2; ++i)
        service.SubmitWeighing({[]() -> double { throw std::runtime_error("porta sumiu"); },
                                [&](double p) {
                                    peso = p;
                                    ++answered;
                                },
                                {},
                                {},
                                {}});
    hold.Release();
    Drain(service);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(peso, kPesoErroComunicacao);
}

TEST(WeighingService, TheEndWaitsForTheJobInHandAndAnswersEveryQueuedOne) {
    WeighingService service;
    std::promise<void> entered, release;
    std::atomic<bool> firstFinished{false};
    service.SubmitWork({[&] {
                            entered.set_value();
                            release.get_future().wait();
                            firstFinished = true;
                        },
                        {},
                        {}});
    // The first job has to be in hand before the rest is queued, otherwise BeginEnd might find it
    // waiting and drop it with the others.
    entered.get_future().wait();
    Requests requests;
    for (int i = 0; i < 4; ++i) service.SubmitWeighing(requests.Make());
    requests.Leave(3);
    std::atomic<int> workRan{0}, workDropped{0};
    service.SubmitWork({[&] { ++workRan; }, [&] { ++workDropped; }, {}});

    // the end begins without waiting: queued requests and jobs are answered at once
    service.BeginEnd();
    // These calls were made before BeginEnd returned and while the worker was still inside the
    // first job, so an asker need not wait for a slow weighing to learn of the end.
    EXPECT_EQ(requests.dropped, 3) << "each request still there, once; nobody is left for the fourth";
    EXPECT_EQ(workDropped, 1);
    EXPECT_TRUE(service.Ending());
    // After the end has begun a submission is refused through its return value, and the caller has
    // to look at it.
    EXPECT_EQ(service.SubmitWeighing(requests.Make()), Admission::Ending);
    EXPECT_EQ(service.SubmitWork({[&] { ++workRan; }, {}, {}}), Admission::Ending);

    // Stop blocks until the first job is over, and that job waits for this thread to release it.
    // Called directly here, it would never return.
    auto stopped = std::async(std::launch::async, [&] { service.Stop(); });
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout) << "Stop must wait for the job in hand";
    release.set_value();
    stopped.get();
    EXPECT_TRUE(firstFinished);
    EXPECT_EQ(requests.readings, 0);
    EXPECT_EQ(workRan, 0);
    service.Stop();  // a second Stop is harmless
}

// Each asker's answers of one reading are handed on together: one delivery
// per reading and per asker, after all of its answers; likewise at the end
// for the requests that never reached the scale.
TEST(WeighingService, TheAnswersOfOneReadingAreDeliveredOnceForEachAskerAfterAllOfThem) {
    WeighingService service;
    Requests first, second, third;
    auto firstBatch = std::make_shared<CountingBatch>(first);
    auto secondBatch = std::make_shared<CountingBatch>(second);
    {
        // The inner block ends the Hold. The worker is let go only after all 18 requests are
        // queued and one has left, so a single reading serves them all.
        Hold hold(service);
        for (int i = 0; i < 10; ++i) ASSERT_EQ(service.SubmitWeighing(first.Make({}, firstBatch)), Admission::Queued);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(service.SubmitWeighing(second.Make({}, secondBatch)), Admission::Queued);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(service.SubmitWeighing(third.Make()), Admission::Queued);
        first.Leave(4);  // one that left is neither answered nor waited for
    }
    Drain(service);
    // One request's weigh function runs for all three groups, and which one is left open, so the
    // counters are added up. Each starts at 0, so the weight is 1 whichever group supplied it.
    EXPECT_EQ(first.readings + second.readings + third.readings, 1);
    // Ten requests less the one that left: a single delivery, made when all nine answers were in.
    EXPECT_EQ(firstBatch->seen, std::vector<int>{9});
    EXPECT_EQ(secondBatch->seen, std::vector<int>{5});
    // Requests without a batch are answered all the same; there is simply no delivery to make for
    // them.
    EXPECT_EQ(third.answered, 3);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(first.Answer(i), i == 4 ? 0.0 : 1.0) << i;

    // the next reading makes a delivery of its own
    ASSERT_NE(service.SubmitWeighing(first.Make({}, firstBatch)), Admission::Ending);
    Drain(service);
    EXPECT_EQ(firstBatch->seen, (std::vector<int>{9, 10}));

    Requests ending;
    auto endingBatch = std::make_shared<CountingBatch>(ending);
    // Stays in force to the end of the test, so BeginEnd finds the four requests still waiting.
    Hold hold(service);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(service.SubmitWeighing(ending.Make({}, endingBatch)), Admission::Queued);
    service.BeginEnd();
    EXPECT_EQ(ending.dropped, 4);
    // The batch counts dropped requests too: one delivery after the fourth notice.
    EXPECT_EQ(endingBatch->seen, std::vector<int>{4});
}

TEST(WeighingService, AJobThatThrowsIsLoggedAndTheNextOneRuns) {
    const auto dir = std::filesystem::temp_directory_path() / "qb-service-log";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The log folder and Sessao are shared by the whole process, so both are set here and put back
    // at the end of the test.
    TLogTxt::SetBaseDirForTesting(dir.string() + "/");
    Sessao.Clear();
    Sessao.Identificador = "s1";
    {
        WeighingService service;
        std::promise<void> next;
        service.SubmitWork({[] { throw std::runtime_error("porta fechada"); }, {}, {}});
        // An int is not a std::exception, so it has no message to log. The worker must survive it
        // all the same and write "erro desconhecido" instead.
        service.SubmitWork({[] { throw 42; }, {}, {}});
        service.SubmitWork({[&] { next.set_value(); }, {}, {}});
        // A limited wait, so that a worker killed by one of the throws shows as a failed test and
        // not as one that hangs.
        EXPECT_EQ(next.get_future().wait_for(10s), std::future_status::ready);
    }
    std::string log;
    // The log is gathered from whatever files lie under the folder, so the test does not depend on
    // their names. They are read as binary to compare the code page's bytes unchanged.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            log += text.str();
        }
    // the file is in the system's code page
    EXPECT_NE(log.find(platform::Utf8ToAnsi("QuembaBalanca - fila da balança - porta fechada")), std::string::npos)
        << log;
    EXPECT_NE(log.find(platform::Utf8ToAnsi("QuembaBalanca - fila da balança - erro desconhecido")), std::string::npos)
        << log;
    Sessao.Clear();
    TLogTxt::SetBaseDirForTesting("");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qb::scale

namespace qb::scale {
namespace {

// A Filizola scale on the fake line, through the parameters a screen publishes.
class AnnouncedStatus : public ::testing::Test {
protected:
    void SetUp() override {
        test::FakeSerialLine::Reset().SetReply(
            "\x02"
            "01500\x03");
        service_.Balanca().Device().SetPortFactoryForTesting(&test::FakeSerialLine::CreatePort);
        ScaleParameters tela;
        tela.modelo = balFilizola;
        tela.dataBits = "8";
        tela.baudRate = "9600";
        tela.porta = "COM5";
        tela.timeOut = "1";
        service_.Publish(tela);
        service_.SetStatusChanged([this] {
            // The call comes on the worker while Announced copies the list on the test's thread,
            // hence the lock.
            std::lock_guard lock(m_);
            announced_.push_back(service_.Status().version);
        });
    }
    std::vector<std::uint64_t> Announced() {
        std::lock_guard lock(m_);
        return announced_;
    }

    WeighingService service_;
    std::mutex m_;
    std::vector<std::uint64_t> announced_;  // the status version seen at each "changed" call
};

// What "Testar Peso" and a request both do on the scale.
double ActivateAndRead(WeighingService& service) {
    // Each of these two calls raises the status version by one, which is where the 2 in the cases
    // below comes from.
    service.InicializarBalanca(true);
    return service.LerPeso();
}

TEST_F(AnnouncedStatus, AJobOrASharedReadingIsAnnouncedOnceWithEverythingItChanged) {
    struct Case {
        const char* name;
        std::function<void()> submit;
        std::size_t announcements;
        std::uint64_t versionsAdded;  // activation and reading: two
    };
    Requests requests;
    auto sharedReading = [&] {
        // Keeps the three requests together for one reading; it lets go when the lambda returns.
        // The holding job leaves the scale alone, so it adds no announcement of its own.
        Hold hold(service_);
        for (int i = 0; i < 3; ++i) {
            WeighingRequest request = requests.Make();
            // Replaces the counting function that Make supplied, so the answer is the real reading
            // of 1.5 and requests.readings stays at 0.
            request.weigh = [this] { return ActivateAndRead(service_); };
            service_.SubmitWeighing(std::move(request));
        }
    };
    const Case cases[] = {
        {"Testar Peso",
         [&] {
             service_.SubmitWork({[this] { ActivateAndRead(service_); }, {}, {}});
         },
         1, 2},
        {"a reading shared by three requests", sharedReading, 1, 2},
        {"deactivation",
         [&] {
             service_.SubmitWork({[this] { service_.InicializarBalanca(false); }, {}, {}});
         },
         1, 1},
        {"a job that leaves the scale alone",
         [&] {
             service_.SubmitWork({[] {}, {}, {}});
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run one after another on the same service, so they are measured as differences
        // from these starting values.
        const std::uint64_t before = service_.Status().version;
        const std::size_t announcedBefore = Announced().size();
        c.submit();
        // The announcement belongs to the job before this one, so it has been made by the time
        // Drain's own job runs.
        Drain(service_);
        const std::vector<std::uint64_t> announced = Announced();
        // An ASSERT, because a missing announcement could leave the list empty, and back() must
        // not be called on an empty vector.
        ASSERT_EQ(announced.size() - announcedBefore, c.announcements);
        EXPECT_EQ(service_.Status().version, before + c.versionsAdded);
        // the one call comes when the job is over: it sees the reading too
        if (c.announcements != 0) EXPECT_EQ(announced.back(), before + c.versionsAdded);
    }
    EXPECT_EQ(requests.answered, 3);
    EXPECT_EQ(requests.Answer(0), 1.5);
}

TEST_F(AnnouncedStatus, TheReadingLogLineStaysWithTheReadingInsideTheJob) {
    std::vector<std::string> order;
    service_.SetHooks({}, [&](const ReadingEvent&) { order.push_back("hook"); });
    // Takes the place of the fixture's callback, so the order list alone records the call.
    service_.SetStatusChanged([&] { order.push_back("changed"); });
    service_.SubmitWork({[&] {
                             ActivateAndRead(service_);
                             order.push_back("job over");
                         },
                         {},
                         {}});
    Drain(service_);
    // The hook runs during LerPeso, inside the job. The status change waits until the job has
    // returned, so whoever shows the status is told last.
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "job over", "changed"}));
}

}  // namespace
}  // namespace qb::scale
