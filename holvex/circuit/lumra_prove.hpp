// A parsed statement proved by the mining STARK natively: the STARK built for
// the job, its trace and public inputs, and the STARK prover's proof with its
// out-of-domain point. The proof API around it (stage parameters, the
// preprocessed digest, recursion) lives above this.
#pragma once

#include <array>
#include <utility>

#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/lumra_trace.hpp"
#include "platform/error.hpp"
#include "trovek/util/timing.hpp"
#include "vindra/config.hpp"
#include "vindra/prover.hpp"

namespace holvex::circuit::lumra_prove {

template <class C>
struct ProvedStatement {
    vindra::proof::StarkProofWithPublicInputs<C> proof;
    trovek::field::QuadraticExtension zeta;
    std::size_t degree_bits = 0;
};

// Errors: those of the STARK's construction (row program, accumulator bound),
// of the preprocessed columns, and of the prover (a trace that breaks a
// constraint or a lookup, when the pre-check is on).
template <class C>
platform::Result<ProvedStatement<C>> prove_statement(
    const api::proof::PublicProofParams& public_params, api::proof::PrivateProofParams private_params,
    const vindra::config::StarkConfig& config,
    const std::array<trovek::field::GoldilocksField, vindra::prover::PREPROCESSED_DIGEST_LEN>& preprocessed_digest,
    trovek::util::timing::TimingTree& timing, const vindra::prover::ProveOptions& options = {}) {
    lumra_stark::LumraStark stark;
    stark.config = TRY(lumra_stark::LumraStarkConfig::create(public_params));
    const auto lookups = stark.lookups();
    auto trace = TRY(lumra_trace::generate_trace(stark.chips.initial_accumulators, *stark.config, lookups,
                                                 public_params, std::move(private_params)));
    auto columns = lumra_trace::to_columns(trace.rows);
    const std::size_t degree_bits = trovek::util::log2_strict(trace.rows.size());
    trace.rows = {};
    auto proved = TRY(vindra::prover::prove_and_get_zeta<C>(stark, config, std::move(columns), trace.public_inputs,
                                                            timing, preprocessed_digest, options));
    return ProvedStatement<C>{std::move(proved.first), proved.second, degree_bits};
}

}  // namespace holvex::circuit::lumra_prove
