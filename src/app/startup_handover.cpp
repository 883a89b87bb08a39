#include "app/startup_handover.h"

#include <chrono>

#include "app/background_work.h"
#include "app/log.h"
#include "app/startup_steps.h"
#include "base/clock.h"

namespace qb {

namespace {
constexpr auto kForcedCheckSpacing = std::chrono::hours(1);
constexpr const char* kReceived = "QuembaBalanca - Link recebido de uma nova cópia";
}  // namespace

TLinkHandOver::TLinkHandOver(TBackgroundWork& work, std::function<void()> updateStep, DateTime lastCheck)
    : fWork(work), fUpdateStep(std::move(updateStep)), fLastCheck(lastCheck) {}

void TLinkHandOver::Receive(const std::string& firstArgument) {
    if (!ForcesUpdate(DecodedParamOf(EncodedParamOf(firstArgument))) || !fUpdateStep) {
        TLogTxt::Log(kReceived, lmApplicationMessage);
        return;
    }
    const DateTime now = DefaultClock().Now();
    {
        std::lock_guard lock(fLock);
        const bool checkedLately = fLastCheck != DateTime{} && now >= fLastCheck && now - fLastCheck < kForcedCheckSpacing;
        if (checkedLately) {
            TLogTxt::Log(std::string(kReceived) + ": verificação de atualização feita há menos de uma hora; não repetida",
                         lmApplicationMessage);
            return;
        }
        fLastCheck = now;
    }
    TLogTxt::Log(std::string(kReceived) + ": verificação de atualização pedida", lmApplicationMessage);
    fWork.Submit(fUpdateStep);
}

}  // namespace qb
