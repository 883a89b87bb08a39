#pragma once
// What the running copy does with the link of a later start that handed it
// over (platform/instance_channel.h) instead of ending this copy: the
// forced-update payload runs the update step on the background work, at most
// once an hour; the endpoint keeps serving throughout.
#include <functional>
#include <mutex>
#include <string>

#include "base/datetime.h"

namespace qb {

class BackgroundWork;

class LinkHandOver {
public:
    // updateStep: the update step as the start-up runs it (empty: none).
    // The first forcing link always runs it, even right after the start's
    // own check: a technician asked for it.
    LinkHandOver(BackgroundWork& work, std::function<void()> updateStep);

    // Any thread; never waits for the network.
    void Receive(const std::string& firstArgument);

private:
    BackgroundWork& work_;
    std::function<void()> updateStep_;
    std::mutex lock_;
    DateTime lastCheck_;  // of a forcing link; DateTime{} before the first
};

}  // namespace qb
