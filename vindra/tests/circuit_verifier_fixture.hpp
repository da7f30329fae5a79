// A circuit that verifies one STARK proof of a given shape, as the
// recursion builds it: the proof's targets, its public inputs and the
// preprocessed data (digest and the preprocessed columns at zeta and g zeta)
// as inputs, verify_stark_proof_circuit, and the witness for a native proof.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "platform/error.hpp"
#include "trovek/fri/reduction_strategies.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/circuit_config.hpp"
#include "trovek/plonk/config.hpp"
#include "vindra/config.hpp"
#include "vindra/proof.hpp"
#include "vindra/recursive_verifier.hpp"
#include "vindra/verifier.hpp"

namespace vindra::testing {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialValues;
using trovek::field::QuadraticExtension;
using StarkProofP = proof::StarkProofWithPublicInputs<trovek::plonk::config::PoseidonGoldilocksConfig>;

// Small FRI settings the prover and the circuit verifier both accept. No
// proof-of-work bits: with them almost any tampering is caught by the
// proof-of-work check alone (the transcript changes), and the negative tests
// would not reach the constraint and FRI checks.
inline config::StarkConfig circuit_test_config(std::vector<std::size_t> preprocessed, std::size_t rate_bits = 1) {
    return config::StarkConfig{
        100, 2, trovek::fri::FriConfig{rate_bits, 2, 0, trovek::fri::reduction_strategies::ConstantArityBits{2, 2}, 4},
        std::move(preprocessed)};
}

// The circuit-1 wire layout; the security target is lowered so that the
// builder accepts test-sized FRI settings for the outer proof.
inline trovek::plonk::circuit_data::CircuitConfig circuit_config() {
    auto c = trovek::plonk::circuit_data::CircuitConfig::recursion_circuit_1();
    c.fri_config.num_query_rounds = 2;
    c.fri_config.proof_of_work_bits = 2;
    c.security_bits = c.fri_config.rate_bits * 2 + 2;
    return c;
}

inline const std::array<GoldilocksField, 4> kDigest = {GoldilocksField(11), GoldilocksField(22), GoldilocksField(33),
                                                       GoldilocksField(44)};

template <class S>
struct CircuitVerifier {
    trovek::plonk::circuit_builder::CircuitBuilder builder;
    proof::StarkProofWithPublicInputsTarget targets;
    std::optional<recursive_verifier::PreprocessedDataTarget> preprocessed;
    trovek::iop::ext_target::ExtensionTarget zeta;

    CircuitVerifier(const S& stark, const config::StarkConfig& cfg, std::size_t degree_bits,
                    trovek::plonk::circuit_data::CircuitConfig circuit = circuit_config())
        : builder(std::move(circuit)) {
        targets = recursive_verifier::add_virtual_stark_proof_with_pis(builder, stark, cfg, degree_bits, 0);
        {
            preprocessed.emplace();
            preprocessed->preprocessed_digest = builder.add_virtual_targets(4);
            preprocessed->evals_at_zeta = builder.add_virtual_extension_targets(cfg.preprocessed_columns.size());
            preprocessed->evals_at_g_zeta = builder.add_virtual_extension_targets(cfg.preprocessed_columns.size());
        }
        zeta = recursive_verifier::verify_stark_proof_circuit(builder, stark, targets, cfg, std::nullopt, preprocessed);
    }

    // The proof, the digest and the preprocessed columns' values at zeta and
    // g zeta computed from `columns` (the verifier's own copy).
    platform::Result<trovek::iop::witness::PartialWitness> inputs(const StarkProofP& p, std::size_t degree_bits,
                                                                  QuadraticExtension native_zeta,
                                                                  std::span<const PolynomialValues<GoldilocksField>> columns) const {
        trovek::iop::witness::PartialWitness w;
        TRY(recursive_verifier::set_stark_proof_with_pis_target(w, targets, p, degree_bits));
        if (preprocessed) {
            for (std::size_t i = 0; i < 4; ++i) TRY(w.set_target(preprocessed->preprocessed_digest[i], kDigest[i]));
            const auto [at_zeta, at_next] = verifier::eval_columns_at_zeta_and_next(columns, native_zeta, degree_bits);
            for (std::size_t i = 0; i < at_zeta.size(); ++i) {
                TRY(w.set_extension_target(preprocessed->evals_at_zeta[i], at_zeta[i]));
                TRY(w.set_extension_target(preprocessed->evals_at_g_zeta[i], at_next[i]));
            }
        }
        return w;
    }
};

}  // namespace vindra::testing
