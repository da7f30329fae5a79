// Stand-in for the two-stage recursion until the recursion circuits land: the
// interface the proof API codes against; every operation fails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "holvex/api/zk_proof.hpp"
#include "holvex/circuit/circuit_utils.hpp"
#include "holvex/circuit/lumra_circuit_params.hpp"
#include "holvex/circuit/utils/row_view.hpp"
#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace holvex::circuit::lumra_circuit {

using trovek::field::GoldilocksField;

struct LumraVerifierPIs {
    std::array<GoldilocksField, 8> job_key{};
    std::array<GoldilocksField, 8> seed_2{};
    std::array<GoldilocksField, 8> hash_a{};
    std::array<GoldilocksField, 8> hash_b{};
    std::optional<std::array<GoldilocksField, 8>> hash_routing;
    std::array<GoldilocksField, 8> jackpot_hash{};
    std::array<GoldilocksField, 4> public_data_commitment{};
    trovek::field::QuadraticExtension zeta;
    std::vector<trovek::field::PolynomialValues<GoldilocksField>> preprocessed_columns;
};

struct LumraRecursion {
    static platform::Status compile_circuits(const LumraCircuitParams&, circuit_utils::CircuitCache&, bool) {
        return platform::fail("recursion circuits are not part of this build");
    }
    static platform::Result<api::proof::ZKProof> prove(const LumraCircuitParams&, circuit_utils::CircuitCache&,
                                                       std::vector<utils::row_view::TraceRow>,
                                                       const std::vector<GoldilocksField>&,
                                                       const std::array<GoldilocksField, 4>&) {
        return platform::fail("recursion circuits are not part of this build");
    }
    static platform::Result<bool> verify(const LumraCircuitParams&, const circuit_utils::CircuitCache&,
                                         LumraVerifierPIs, std::span<const std::uint8_t>) {
        return platform::fail("recursion circuits are not part of this build");
    }
};

}  // namespace holvex::circuit::lumra_circuit
