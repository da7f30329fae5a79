// The version-1 circuit cache: the generic cache types instantiated for the
// version-1 recursion, so that they are distinct types from the later
// versions' and the two caches never share an entry. The Python layer owns
// the process-wide instance and runs every call that touches it under one
// exclusive lock (the cache has none of its own).
#pragma once

#include "holvex/circuit/recursion_cache.hpp"
#include "holvex/v1/circuit/lumra_recursion_version.hpp"

namespace holvex::v1::circuit::circuit_utils {

namespace generic = holvex::circuit::circuit_utils;
using Version = lumra_circuit::LumraRecursionVersion;

using FirstCircuitKey = generic::BasicFirstCircuitKey<Version>;
using SecondCircuitKey = generic::BasicSecondCircuitKey<Version>;
using FirstCircuitData = generic::BasicFirstCircuitData<Version>;
using SecondCircuitData = generic::BasicSecondCircuitData<Version>;
using VerifierCircuitWithPolynomials = generic::BasicVerifierCircuitWithPolynomials<Version>;
using CircuitCache = generic::BasicCircuitCache<Version>;

}  // namespace holvex::v1::circuit::circuit_utils
