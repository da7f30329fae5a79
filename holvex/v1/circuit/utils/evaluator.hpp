// The version-1 chips write their constraints against the same evaluator
// interface as the current version's chips: one body for both.
#pragma once

#include "holvex/circuit/utils/evaluator.hpp"

namespace holvex::v1::circuit::utils::evaluator {

using namespace holvex::circuit::utils::evaluator;

}  // namespace holvex::v1::circuit::utils::evaluator
