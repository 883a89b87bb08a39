#include "update/usage_report.h"

namespace qb::update {

// Placeholder until the analytics report lands: reports failure, sends nothing.
bool UpdateDataPendo() { return false; }

}  // namespace qb::update
