// The whole AIR written into a circuit agrees with the native extension
// evaluation on random frames, alphas and selectors (every chip takes part,
// so a chip whose circuit form computes something else shows up here).
#include <gtest/gtest.h>

#include <cstdio>

#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/tests/symbolic_agreement.hpp"

namespace {

TEST(SymbolicAir, WholeAirAgreesWithTheNativeExtensionEvaluation) {
    const holvex::circuit::lumra_stark::LumraStark stark;
    for (const std::uint64_t seed : {1u, 2u}) {
        const auto r = holvex::circuit::test_support::run_symbolic_and_native(stark, seed, 2);
        ASSERT_EQ(r.circuit.size(), 2u);
        EXPECT_EQ(r.circuit, r.native);
        std::printf("whole AIR in a circuit: %zu gates\n", r.gates);
    }
}

}  // namespace
