#pragma once
// The store id that a POS page sends with its weight request ("IDStore" in
// the query): which ids and which pages may set it, and how often a page may
// have it saved or its refusals logged.
#include <string>
#include <utility>
#include <vector>

#include "web/event_throttle.h"

namespace qb::web {

struct RequestInfo;

// Where a store id may come from: empty origins means any origin.
struct StoreIdRule {
    std::vector<std::string> origins;
};

// True for an id that may be stored: letters, digits, '-' and '_', up to 32
// characters, and not "0" (which means "no store" to the version check).
bool IdStoreAceitavel(const std::string& idStore);

class StoreIdKeeper {
public:
    explicit StoreIdKeeper(StoreIdRule rule = {}) : rule_(std::move(rule)) {}

    // Stores the request's store id when it is new and may be taken. A
    // change is saved at most once a minute: the ones between are counted in
    // the next change's log line (a page that keeps alternating two ids
    // cannot wear the disk). Refusals are logged at most once a minute, with
    // the count of those left out. A settings file that cannot be written is
    // logged at most once a minute; nothing is raised.
    void Keep(const RequestInfo& request);

private:
    void Refuse(const std::string& idStore, const RequestInfo& request);

    const StoreIdRule rule_;
    EventThrottle refusals_;
    EventThrottle changes_;
    EventThrottle saveErrors_;
};

}  // namespace qb::web
