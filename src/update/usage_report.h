#pragma once
// The usage report to the analytics service, as the hourly timer calls it:
// creates the report module, calls UpdateDataPendo, destroys the module.

namespace qb::update {

bool UpdateDataPendo();

}  // namespace qb::update
