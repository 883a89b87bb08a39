#pragma once
// The start-up's update step: create the update module, run
// VerifyAndUpdatePrinter, destroy the module.

namespace qb::update {

bool RunUpdateStep();

}  // namespace qb::update
