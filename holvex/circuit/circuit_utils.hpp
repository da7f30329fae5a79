// The circuit cache of proof versions 2 and 3: the generic cache types of
// recursion_cache.hpp instantiated for this version's recursion. The Python
// layer owns the process-wide instance and locks it for every call.
#pragma once

#include "holvex/circuit/lumra_recursion_version.hpp"
#include "holvex/circuit/recursion_cache.hpp"

namespace holvex::circuit::circuit_utils {

using FirstCircuitKey = BasicFirstCircuitKey<lumra_circuit::LumraRecursionVersion>;
using SecondCircuitKey = BasicSecondCircuitKey<lumra_circuit::LumraRecursionVersion>;
using FirstCircuitData = BasicFirstCircuitData<lumra_circuit::LumraRecursionVersion>;
using SecondCircuitData = BasicSecondCircuitData<lumra_circuit::LumraRecursionVersion>;
using VerifierCircuitWithPolynomials = BasicVerifierCircuitWithPolynomials<lumra_circuit::LumraRecursionVersion>;
using CircuitCache = BasicCircuitCache<lumra_circuit::LumraRecursionVersion>;

}  // namespace holvex::circuit::circuit_utils
