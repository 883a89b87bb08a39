/*
 * Decodes the link a later start hands over and, when it forces an update, queues the update step
 * on the background work; the log tells which way it went.
 */
#include "app/startup_handover.h"

#include <chrono>

#include "app/background_work.h"
#include "app/log.h"
#include "app/startup_steps.h"
#include "app/system_clock.h"

namespace qb {

namespace {
constexpr auto kForcedCheckSpacing = std::chrono::hours(1);
constexpr const char* kReceived = "QuembaBalanca - Link recebido de uma nova cópia";
}  // namespace

LinkHandOver::LinkHandOver(BackgroundWork& work, std::function<void()> updateStep)
    : work_(work), updateStep_(std::move(updateStep)) {}

void LinkHandOver::Receive(const std::string& firstArgument) {
    if (!ForcesUpdate(DecodedParamOf(EncodedParamOf(firstArgument))) || !updateStep_) {
        TLogTxt::Log(kReceived, lmApplicationMessage);
        return;
    }
    const DateTime now = DefaultClock().Now();
    {
        std::lock_guard lock(lock_);
        // A check at 10:00 holds back a link at 10:59 but not one at 11:00. If the clock was set
        // back, now lies before lastCheck_ and the check runs.
        const bool checkedLately =
            lastCheck_ != DateTime{} && now >= lastCheck_ && now - lastCheck_ < kForcedCheckSpacing;
        if (checkedLately) {
            TLogTxt::Log(
                std::string(kReceived) + ": verificação de atualização feita há menos de uma hora; não repetida",
                lmApplicationMessage);
            return;
        }
        // Stored under the lock before Submit, so of two links arriving together only the first
        // queues the step.
        lastCheck_ = now;
    }
    TLogTxt::Log(std::string(kReceived) + ": verificação de atualização pedida", lmApplicationMessage);
    work_.Submit(updateStep_);
}

}  // namespace qb
