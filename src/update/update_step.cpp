#include "update/update_step.h"

namespace qb::update {

// Placeholder until the version check and download module lands: reports
// "no update" without contacting anything.
bool RunUpdateStep() { return false; }

}  // namespace qb::update
