#pragma once
// The usage report to the analytics service, as the hourly timer calls it:
// creates the report module, calls UpdateDataPendo, destroys the module.
#include <atomic>
#include <functional>
#include <memory>

namespace qb {
class BackgroundWork;
}

namespace qb::update {

// One report, blocking until the analytics host answers or the request's
// time-outs end it. Only for threads that may wait for the network.
bool UpdateDataPendo();

// The report as the window hands it over: it runs on the background work,
// never on the thread that asks for it.
class UsageReportInBackground {
public:
    explicit UsageReportInBackground(BackgroundWork& work,
                                     std::function<bool()> report = ::qb::update::UpdateDataPendo);

    // Queues one report and returns false at once: the outcome is not known
    // yet, and the worker logs "Pendo Atualizado com sucesso." itself when the
    // service accepts it (a failure is logged by the report). While a report
    // still waits or runs, another one is not queued.
    bool UpdateDataPendo();

private:
    BackgroundWork& work_;
    std::function<bool()> report_;
    std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qb::update
