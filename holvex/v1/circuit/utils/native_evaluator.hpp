// The native evaluators (base field and quadratic extension), shared with the
// current version.
#pragma once

#include "holvex/circuit/utils/native_evaluator.hpp"

namespace holvex::v1::circuit::utils::native_evaluator {

using holvex::circuit::utils::evaluator::BaseEvaluator;
using holvex::circuit::utils::evaluator::ExtensionEvaluator;
using holvex::circuit::utils::evaluator::NativeEvaluator;

}  // namespace holvex::v1::circuit::utils::native_evaluator
