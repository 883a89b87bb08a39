#pragma once
// WeighingService: the one owner of the scale. The start-up code makes it and
// hands it to the main window and to the weight endpoint; both only submit
// jobs to it. Qt-free.
//
// Threads: one worker thread runs the jobs one after the other, in the order
// they were submitted, and is the only thread that touches the scale
// component. Submitting never waits for the scale: a caller hands a job over
// and returns. Weighings asked for from outside share readings: every request
// waiting when a reading starts is answered by that one reading. The hooks (activation and reading results) run on the
// worker; they must only hand their results on (to the UI thread, to a connection), never wait for another thread.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scale/scale_parameters.h"
#include "scale/scale_status.h"

namespace qb {
class IClock;
}

namespace qb::scale {

class TBalanca;

// How one activation or deactivation (InicializarBalanca) ended.
enum class ActivationOutcome {
    Deactivated,       // Ativar false: the scale is closed
    Activated,         // the port is open
    NoModel,           // model "Nenhum": nothing opened
    NoPort,            // no port on screen: nothing opened
    DeactivateFailed,  // closing the scale raised
    ActivateFailed,    // opening the port raised
};

struct ActivationResult {
    bool ativar = false;
    ActivationOutcome outcome = ActivationOutcome::Deactivated;
    std::string porta;  // the port it was asked to open
    std::string erro;   // the error's message for the *Failed outcomes
};

// One reading as the screen shows it.
struct ReadingEvent {
    double peso = 0;       // what the component reported (UltimoPesoLido)
    std::string resposta;  // the raw reply
    bool failed = false;   // the reading raised (port could not be opened): peso is -9
};

// A unit of work on the scale.
struct ScaleJob {
    // On the worker, with exclusive use of the scale.
    std::function<void()> run;
    // Instead of run, when the job will never start (the program is ending).
    // May run on any thread; must not wait.
    std::function<void()> dropped;
    // True when whoever asked has gone: the job is skipped, nothing is called.
    std::function<bool()> gone;
};

// Where the answers of a reading go on their way to whoever asked: the answers
// gather there, and one Deliver per reading hands them all on at once.
class IAnswerBatch {
public:
    virtual ~IAnswerBatch() = default;
    // On the worker after the last answer of a reading (at the end: on the
    // thread that drops the waiting requests, after their dropped calls);
    // once per batch however many of the reading's requests name it. Must
    // not wait.
    virtual void Deliver() = 0;
};

// One request's share of a reading (SubmitWeighing).
struct WeighingRequest {
    // On the worker, with exclusive use of the scale: the reading itself
    // (activation, then reading). The requests that share a reading use the
    // weighing of the first one still there.
    std::function<double()> weigh;
    // On the worker, with the result of the reading the request shared.
    std::function<void(double)> answer;
    // Instead of answer, when its reading will never start (the program is
    // ending). May run on any thread; must not wait.
    std::function<void()> dropped;
    // True when whoever asked has gone: left out of the reading, nothing is
    // called; a reading whose requests have all gone does not start.
    std::function<bool()> gone;
    // Delivered after the reading's answers (or the dropped calls); may be null.
    std::shared_ptr<IAnswerBatch> batch;
};

enum class Admission {
    Queued,  // waits its turn
    AtOnce,  // a weighing the idle worker takes at once, alone: nothing to wait for
    Ending,  // refused: the program ends
};

class WeighingService {
public:
    using ActivationHook = std::function<void(const ActivationResult&)>;
    using ReadingHook = std::function<void(const ReadingEvent&)>;

    // clock: the scale's pauses and deadlines (nullptr: the system clock).
    explicit WeighingService(IClock* clock = nullptr);
    // Stop(), then the scale is deactivated and released.
    ~WeighingService();
    WeighingService(const WeighingService&) = delete;
    WeighingService& operator=(const WeighingService&) = delete;

    // Set before the first job; called on the worker after every activation
    // and every reading.
    void SetHooks(ActivationHook onActivation, ReadingHook onReading);

    // What the scale last did (any thread): a copy of the status the worker
    // updates after every activation and every reading, before the hooks.
    ScaleStatus Status() const;
    // Called on the worker once at the end of each job or shared reading
    // that changed the status (an activation and a reading make one call);
    // must only wake whoever shows it, never wait.
    void SetStatusChanged(std::function<void()> changed);

    // The scale parameters on screen (any thread).
    void Publish(ScaleParameters parameters);
    ScaleParameters Parameters() const;

    // A weighing asked for from outside (a request of the POS). It joins the
    // next reading: the one already waiting in the queue, or a new one at the
    // queue's end. A reading under way is never joined: its result may be
    // older than the request. AtOnce when the worker was idle and the request
    // starts a reading right away; refused (Ending) only when the program ends.
    Admission SubmitWeighing(WeighingRequest request);
    // Work of the window's buttons, at the queue's end.
    Admission SubmitWork(ScaleJob job);

    // --- on the worker, inside a job ---
    // Deactivates the scale and, when Ativar, reactivates it with the
    // published parameters. Activation errors are logged, not raised; errors
    // in handing over the parameters (a data-bits text that is no integer, a
    // value the port refuses) are raised.
    ActivationResult InicializarBalanca(bool Ativar);
    // One weighing with the published time-out: a weight or a result code.
    // Errors of the reading (the port cannot be opened) are raised; the
    // reading hook has been told of them as a -9.
    double LerPeso();
    TBalanca& Balanca() { return *balanca_; }

    // --- ending ---
    // Any thread, never waits: from here nothing new is taken, every queued
    // job and waiting request gets its dropped call, a later activation
    // leaves the scale closed.
    void BeginEnd();
    bool Ending() const { return ending_.load(); }
    // BeginEnd, then waits for the job in hand (bounded by the reading's
    // time-out), then closes the scale. Safe to call more than once.
    void Stop();

    // Jobs and weighing requests waiting (not counting the one in hand, nor
    // requests that have gone); for tests and benchmarks.
    std::size_t Waiting() const;

private:
    // A queue entry: a job, or the place of the next shared reading (no run).
    struct QueuedJob {
        ScaleJob job;
        bool sharedReading = false;
    };
    void Run();
    void RunJob(const ScaleJob& job);
    // Under lock_: true when the worker sleeps and must be woken (once: it is
    // taken as woken).
    bool TakeSleepingWorker();
    // The status changes at once; whoever shows it is told at the end of the
    // job (AnnounceStatus).
    void PublishActivation(const ActivationResult& result);
    void PublishReading(double peso, bool failed);
    // Calls the "changed" callback when the status moved since the last call.
    void AnnounceStatus();

    std::unique_ptr<TBalanca> balanca_;
    ActivationHook onActivation_;
    ReadingHook onReading_;

    mutable std::mutex lock_;  // queue, parameters, stopping
    std::condition_variable wake_;
    bool workerSleeps_ = false;  // waits on wake_, not yet woken
    std::deque<QueuedJob> queue_;
    // The requests for the reading waiting in queue_ (readingQueued_).
    std::vector<WeighingRequest> nextReading_;
    bool readingQueued_ = false;
    ScaleParameters parameters_;
    ScaleStatus status_;
    std::uint64_t announcedVersion_ = 0;  // status_.version at the last "changed" call
    std::function<void()> statusChanged_;
    bool stopping_ = false;
    std::atomic<bool> ending_{false};
    std::mutex stopLock_;  // one Stop at a time
    std::thread worker_;   // last: starts once the members above exist
};

}  // namespace qb::scale
