/*
 * Sends the usage report either directly on the calling thread or as a background job, with a flag
 * that admits one job at a time.
 */
#include "update/usage_report.h"

#include "app/background_work.h"
#include "app/log.h"
#include "update/dm_http_request.h"

namespace qb::update {

bool UpdateDataPendo() {
    TdmHttpRequest dmHttpRequest;
    return dmHttpRequest.UpdateDataPendo();
}

UsageReportInBackground::UsageReportInBackground(BackgroundWork& work, std::function<bool()> report)
    : work_(work), report_(std::move(report)) {}

bool UsageReportInBackground::UpdateDataPendo() {
    // Sets the flag and reads its old value in one step, so of two simultaneous calls only one
    // queues.
    if (pending_->exchange(true)) return false;
    // The job holds its own copy of the function and a share of the flag, so it can outlive this
    // object.
    const bool queued = work_.Submit([report = report_, pending = pending_] {
        // cleared however the report ends, so the next due time may send again
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = false; }
        } done{*pending};
        if (report()) TLogTxt::Log("Pendo Atualizado com sucesso.", lmApplicationMessage);
    });
    if (!queued) *pending_ = false;
    return false;
}

}  // namespace qb::update
