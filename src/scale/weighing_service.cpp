#include "scale/weighing_service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/clock.h"
#include "base/errors.h"
#include "app/log.h"
#include "scale/balanca.h"
#include "scale/balanca_class.h"

namespace qb::scale {

namespace {

const std::string kPrefixoAtivacao = "TfrmPrincipal - InicializarBalanca - ";
const std::string kPrefixoFila = "QuembaBalanca - fila da balança - ";

// A list position as the device's setting. No selection (-1) and the empty
// fourth stop-bits entry (3) mean the device's default.
template <class E>
E PosicaoOuPadrao(int posicao, int quantidade, E padrao) {
    return posicao >= 0 && posicao < quantidade ? static_cast<E>(posicao) : padrao;
}

bool Gone(const WeighingRequest& request) { return request.gone && request.gone(); }

// Answers a job or request that never ran.
void CallDropped(const std::function<void()>& dropped) {
    if (!dropped) return;
    try {
        dropped();
    } catch (...) {
        // answering one that never ran must not stop the others
    }
}

// Hands on the answers given to these requests: once per batch.
void DeliverBatches(const std::vector<WeighingRequest>& requests) {
    std::vector<IAnswerBatch*> delivered;
    for (const WeighingRequest& request : requests) {
        IAnswerBatch* batch = request.batch.get();
        if (batch == nullptr || std::find(delivered.begin(), delivered.end(), batch) != delivered.end()) continue;
        delivered.push_back(batch);
        try {
            batch->Deliver();
        } catch (...) {
            // one asker's delivery must not keep the others from theirs
        }
    }
}

// One reading for the requests that were waiting when it started, on the worker.
void ShareReading(std::vector<WeighingRequest> requests) {
    std::erase_if(requests, [](const WeighingRequest& request) { return Gone(request); });
    if (requests.empty()) return;  // everyone left: the scale is not asked
    double peso = kPesoErroComunicacao;
    try {
        if (requests.front().weigh) peso = requests.front().weigh();
    } catch (const std::exception& e) {
        TLogTxt::Log(kPrefixoFila + e.what(), lmApplicationError);
    } catch (...) {
        TLogTxt::Log(kPrefixoFila + "erro desconhecido", lmApplicationError);
    }
    for (WeighingRequest& request : requests) {
        if (Gone(request) || !request.answer) continue;
        try {
            request.answer(peso);
        } catch (...) {
            // one request's reply must not keep the others from theirs
        }
    }
    DeliverBatches(requests);
}

}  // namespace

WeighingService::WeighingService(IClock* clock)
    : balanca_(std::make_unique<TBalanca>(clock)), worker_([this] { Run(); }) {
    // the component reports each reading on the thread that reads: the worker
    balanca_->SetOnLePeso([this](double Peso, const std::string& Resposta) {
        PublishReading(Peso, false);
        if (onReading_) onReading_(ReadingEvent{Peso, Resposta, false});
    });
}

WeighingService::~WeighingService() {
    Stop();
    balanca_.reset();  // deactivates the scale: the port closes
}

void WeighingService::SetHooks(ActivationHook onActivation, ReadingHook onReading) {
    std::lock_guard lock(lock_);  // the worker sees them through the queue's lock
    onActivation_ = std::move(onActivation);
    onReading_ = std::move(onReading);
}

void WeighingService::Publish(ScaleParameters parameters) {
    std::lock_guard lock(lock_);
    parameters_ = std::move(parameters);
}

ScaleStatus WeighingService::Status() const {
    std::lock_guard lock(lock_);
    return status_;
}

void WeighingService::SetStatusChanged(std::function<void()> changed) {
    std::lock_guard lock(lock_);
    statusChanged_ = std::move(changed);
}

void WeighingService::PublishActivation(const ActivationResult& result) {
    std::lock_guard lock(lock_);
    status_.RecordActivation(result);
}

void WeighingService::PublishReading(double peso, bool failed) {
    const DateTime when = balanca_->Clock().Now();
    std::lock_guard lock(lock_);
    status_.RecordReading(peso, failed, when);
}

void WeighingService::AnnounceStatus() {
    std::function<void()> changed;
    {
        std::lock_guard lock(lock_);
        if (status_.version == announcedVersion_) return;  // the job changed nothing
        announcedVersion_ = status_.version;
        changed = statusChanged_;
    }
    if (changed) changed();
}

ScaleParameters WeighingService::Parameters() const {
    std::lock_guard lock(lock_);
    return parameters_;
}

bool WeighingService::TakeSleepingWorker() {
    const bool sleeps = workerSleeps_;
    workerSleeps_ = false;
    return sleeps;
}

Admission WeighingService::SubmitWeighing(WeighingRequest request) {
    bool wake = false;
    Admission admission = Admission::Queued;
    {
        std::lock_guard lock(lock_);
        if (stopping_) return Admission::Ending;
        // requests gone while they waited leave at once: many hang-ups between
        // two readings keep nothing
        std::erase_if(nextReading_, [](const WeighingRequest& waiting) { return Gone(waiting); });
        nextReading_.push_back(std::move(request));
        if (readingQueued_) return Admission::Queued;  // it rides on the reading already waiting
        readingQueued_ = true;
        queue_.push_back(QueuedJob{{}, true});
        wake = TakeSleepingWorker();
        if (wake && queue_.size() == 1) admission = Admission::AtOnce;
    }
    // a worker that is busy finds the queue when it looks again: no wake-up
    if (wake) wake_.notify_one();
    return admission;
}

Admission WeighingService::SubmitWork(ScaleJob job) {
    bool wake = false;
    {
        std::lock_guard lock(lock_);
        if (stopping_) return Admission::Ending;
        queue_.push_back(QueuedJob{std::move(job), false});
        wake = TakeSleepingWorker();
    }
    if (wake) wake_.notify_one();
    return Admission::Queued;
}

std::size_t WeighingService::Waiting() const {
    std::lock_guard lock(lock_);
    const auto jobs = std::count_if(queue_.begin(), queue_.end(), [](const QueuedJob& q) { return !q.sharedReading; });
    const auto requests = std::count_if(nextReading_.begin(), nextReading_.end(),
                                        [](const WeighingRequest& waiting) { return !Gone(waiting); });
    return static_cast<std::size_t>(jobs + requests);
}

void WeighingService::Run() {
    for (;;) {
        QueuedJob next;
        std::vector<WeighingRequest> sharing;
        {
            std::unique_lock lock(lock_);
            while (!stopping_ && queue_.empty()) {
                workerSleeps_ = true;
                wake_.wait(lock);
            }
            workerSleeps_ = false;
            if (queue_.empty()) return;  // stopping, nothing left
            next = std::move(queue_.front());
            queue_.pop_front();
            if (next.sharedReading) {
                // from here a new request waits for the next reading
                sharing.swap(nextReading_);
                readingQueued_ = false;
            }
        }
        if (next.sharedReading) {
            ShareReading(std::move(sharing));
        } else if (!(next.job.gone && next.job.gone())) {  // skipped when its asker left while it waited
            RunJob(next.job);
        }
        // what the job or the reading changed (activation and reading) is
        // told once, when it is over
        AnnounceStatus();
    }
}

void WeighingService::RunJob(const ScaleJob& job) {
    try {
        if (job.run) job.run();
    } catch (const std::exception& e) {
        TLogTxt::Log(kPrefixoFila + e.what(), lmApplicationError);
    } catch (...) {
        TLogTxt::Log(kPrefixoFila + "erro desconhecido", lmApplicationError);
    }
}

void WeighingService::BeginEnd() {
    std::deque<QueuedJob> droppedJobs;
    std::vector<WeighingRequest> droppedRequests;
    {
        std::lock_guard lock(lock_);
        ending_ = true;
        stopping_ = true;
        droppedJobs.swap(queue_);
        droppedRequests.swap(nextReading_);
        readingQueued_ = false;
        workerSleeps_ = false;
    }
    wake_.notify_one();  // the end wakes the worker whatever it does
    for (QueuedJob& queued : droppedJobs) {
        if (queued.job.gone && queued.job.gone()) continue;
        CallDropped(queued.job.dropped);
    }
    std::erase_if(droppedRequests, [](const WeighingRequest& request) { return Gone(request); });
    for (WeighingRequest& request : droppedRequests) CallDropped(request.dropped);
    DeliverBatches(droppedRequests);
}

void WeighingService::Stop() {
    std::lock_guard stopGuard(stopLock_);
    BeginEnd();
    if (!worker_.joinable()) return;
    worker_.join();
    // no job can run any more: the port closes now, on this thread
    try {
        balanca_->Desativar();
    } catch (...) {
        // closing never fails the end
    }
}

ActivationResult WeighingService::InicializarBalanca(bool Ativar) {
    ActivationResult result;
    result.ativar = Ativar;
    auto report = [this, &result] {
        PublishActivation(result);
        if (onActivation_) onActivation_(result);
        return result;
    };
    try {
        balanca_->Desativar();
    } catch (const std::exception& e) {
        TLogTxt::Log(kPrefixoAtivacao + "Desativar: Verifique as configurações da Balança - " + e.what(),
                     lmApplicationError);
        result.outcome = ActivationOutcome::DeactivateFailed;
        result.erro = e.what();
        return report();
    }
    if (!Ativar) {
        result.outcome = ActivationOutcome::Deactivated;
        return report();
    }
    if (ending_) {
        // the program is ending: the scale stays closed
        TLogTxt::Log(kPrefixoAtivacao + "Programa encerrando; a balança não é reativada", lmApplicationDebug);
        result.outcome = ActivationOutcome::Deactivated;
        return result;
    }

    const ScaleParameters tela = Parameters();
    // the model first: a new driver puts the line settings back to defaults
    balanca_->SetModelo(static_cast<TBalancaModelo>(tela.modelo));
    platform::TSerialDevice& device = balanca_->Device();
    device.SetHandShake(PosicaoOuPadrao(tela.handShake, 4, platform::THandShake::hsNenhum));
    device.SetParity(PosicaoOuPadrao(tela.parity, 5, platform::TSerialParity::pNone));
    device.SetStop(PosicaoOuPadrao(tela.stop, 3, platform::TSerialStop::s1));
    device.SetData(TextoParaInteiroOuErro(tela.dataBits));
    device.SetBaud(TextoParaInteiroOuErro(tela.baudRate));
    device.SetPorta(tela.porta);
    result.porta = device.Porta();

    if (balanca_->Modelo() == balNenhum) {
        TLogTxt::Log(kPrefixoAtivacao + "Selecione um modelo de balança", lmApplicationDebug);
        result.outcome = ActivationOutcome::NoModel;
        return report();
    }
    if (device.Porta().empty()) {
        TLogTxt::Log(kPrefixoAtivacao + "Selecione uma Porta Serial da balança", lmApplicationDebug);
        result.outcome = ActivationOutcome::NoPort;
        return report();
    }
    try {
        balanca_->Ativar();
        result.outcome = ActivationOutcome::Activated;
    } catch (const std::exception& e) {
        TLogTxt::Log(kPrefixoAtivacao + "Ativar: Verifique as configurações da Balança - " + e.what(),
                     lmApplicationError);
        result.outcome = ActivationOutcome::ActivateFailed;
        result.erro = e.what();
    }
    return report();
}

double WeighingService::LerPeso() {
    // the component would open the port again by itself for the reading
    if (ending_) throw Error("O programa está sendo encerrado");
    try {
        return balanca_->LePeso(TimeOutEmMs(Parameters().timeOut));
    } catch (...) {
        // the screen shows the failed reading, not the last good one
        PublishReading(kPesoErroComunicacao, true);
        if (onReading_) onReading_(ReadingEvent{kPesoErroComunicacao, {}, true});
        throw;
    }
}

}  // namespace qb::scale
