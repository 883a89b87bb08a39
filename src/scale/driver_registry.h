#pragma once
// The one table from scale model to driver class.
#include <memory>

#include "scale/balanca_class.h"
#include "scale/balanca_modelo.h"

namespace qb::scale {

// Creates the driver of a model; members without a driver of their own and
// ordinals outside 0..35 get the generic driver (TBalancaClass).
std::unique_ptr<TBalancaClass> CriarDriver(int modelo, TBalanca* owner);

}  // namespace qb::scale
