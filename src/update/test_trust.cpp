// Compiled apart from the rest of the module: whether this build honours the
// test CA file is decided here, by the QB_TEST_TRUST build option alone.
#include "update/deployment_settings.h"

namespace qb::update {

bool TestTrustBuiltIn() {
#if defined(QB_TEST_TRUST) && QB_TEST_TRUST
    return true;
#else
    return false;
#endif
}

}  // namespace qb::update
