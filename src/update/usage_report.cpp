#include "update/usage_report.h"

#include "app/background_work.h"
#include "app/log.h"
#include "update/dm_http_request.h"

namespace qb::update {

bool UpdateDataPendo() {
    TdmHttpRequest dmHttpRequest;
    return dmHttpRequest.UpdateDataPendo();
}

TUsageReportInBackground::TUsageReportInBackground(TBackgroundWork& work, std::function<bool()> report)
    : fWork(work), fReport(std::move(report)) {}

bool TUsageReportInBackground::UpdateDataPendo() {
    if (fPending->exchange(true)) return false;
    const bool queued = fWork.Submit([report = fReport, pending = fPending] {
        // cleared however the report ends, so the next due time may send again
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = false; }
        } done{*pending};
        if (report()) TLogTxt::Log("Pendo Atualizado com sucesso.", lmApplicationMessage);
    });
    if (!queued) *fPending = false;
    return false;
}

}  // namespace qb::update
