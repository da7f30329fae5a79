// Degree-2 indicators of the triangular code, shared with the current version.
#pragma once

#include "holvex/circuit/utils/trace_utils.hpp"

namespace holvex::v1::circuit::utils::air_utils {

using holvex::circuit::utils::trace_utils::degree_2_indicators;

}  // namespace holvex::v1::circuit::utils::air_utils
