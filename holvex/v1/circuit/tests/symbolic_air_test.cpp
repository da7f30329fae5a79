// The version-1 AIR written into a circuit agrees with its native extension
// evaluation on random frames, alphas and selectors.
#include <gtest/gtest.h>

#include <cstdio>

#include "holvex/circuit/tests/symbolic_agreement.hpp"
#include "holvex/v1/circuit/lumra_stark.hpp"

namespace {

TEST(SymbolicAirV1, WholeAirAgreesWithTheNativeExtensionEvaluation) {
    const holvex::v1::circuit::lumra_stark::LumraStark stark;
    for (const std::uint64_t seed : {3u, 4u}) {
        const auto r = holvex::circuit::test_support::run_symbolic_and_native(stark, seed, 2);
        ASSERT_EQ(r.circuit.size(), 2u);
        EXPECT_EQ(r.circuit, r.native);
        std::printf("version-1 AIR in a circuit: %zu gates\n", r.gates);
    }
}

}  // namespace
