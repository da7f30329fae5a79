// Trace helpers shared with the current version: bit and word writers and
// readers, limb and balanced-digit splitting, signed embedding.
#pragma once

#include "holvex/circuit/utils/trace_utils.hpp"

namespace holvex::v1::circuit::utils::trace_utils {

using namespace holvex::circuit::utils::trace_utils;

}  // namespace holvex::v1::circuit::utils::trace_utils
