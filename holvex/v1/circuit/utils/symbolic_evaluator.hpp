// The circuit evaluator, shared with the current version: the version-1
// chips make the same builder calls per operation.
#pragma once

#include "holvex/circuit/utils/symbolic_evaluator.hpp"

namespace holvex::v1::circuit::utils::symbolic_evaluator {

using holvex::circuit::utils::symbolic_evaluator::SymbolicEvaluator;

}  // namespace holvex::v1::circuit::utils::symbolic_evaluator
