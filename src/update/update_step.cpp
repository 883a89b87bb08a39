/*
 * Runs one update check on a module that lives only for the call.
 */
#include "update/update_step.h"

#include "update/dm_update_balanca.h"

namespace qb::update {

bool RunUpdateStep() {
    TdmUpdateBalanca dmUpdateBalanca;
    return dmUpdateBalanca.VerifyAndUpdatePrinter();
}

}  // namespace qb::update
