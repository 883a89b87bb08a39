/*
 * Keeps one process-wide window factory, which the setter replaces and each window request calls.
 */
#include "update/notifier.h"

#include <utility>

namespace qb::update {
namespace {

NotificationWindowFactory& Factory() {
    // Built on first use, so it exists whenever a caller registers.
    static NotificationWindowFactory factory;
    return factory;
}

}  // namespace

void SetNotificationWindowFactory(NotificationWindowFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<INotificationWindow> CreateNotificationWindow() { return Factory() ? Factory()() : nullptr; }

}  // namespace qb::update
