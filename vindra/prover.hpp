// The STARK prover: commits to the trace, the logUp helper columns and the
// quotient chunks, runs the Fiat-Shamir transcript, opens everything at zeta
// and g zeta and proves the openings with FRI. Returns zeta beside the proof,
// since the recursion evaluates the preprocessed columns there itself.
//
// Transcript, in order: public inputs; the four-element preprocessed digest;
// the configuration; the trace cap; the lookup challenge pairs (betas kept);
// the auxiliary cap; the first alphas; the transcript-binding step (dummy
// openings from ceil(N / 24) extension challenges expanded to 25 fourth
// powers each, N = 2 C + 2 A, a dummy point, the constraints evaluated there
// with the first alphas, the accumulators observed); the second alphas; the
// quotient cap; zeta (low limb first); the opened values; FRI.
//
// Before anything is committed the trace is checked natively against every
// constraint and lookup (ProveOptions::check_trace, on by default), so a bad
// trace is an error value naming the first failure instead of a proof that
// only the verifier rejects.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/fri/prover.hpp"
#include "trovek/iop/challenger.hpp"
#include "trovek/util/bits.hpp"
#include "trovek/util/level.hpp"
#include "trovek/util/timing.hpp"
#include "vindra/config.hpp"
#include "vindra/lookup.hpp"
#include "vindra/proof.hpp"
#include "vindra/prover_steps.hpp"
#include "vindra/quotient.hpp"
#include "vindra/stark.hpp"
#include "vindra/trace_check.hpp"
#include "vindra/transcript_binding.hpp"
#include "vindra/vanishing_poly.hpp"

namespace vindra::prover {

using trovek::util::timing::TimingTree;

inline constexpr std::size_t PREPROCESSED_DIGEST_LEN = 4;

struct ProveOptions {
    // Check every constraint and lookup on the trace before committing.
    bool check_trace = true;
    trovek::fri::prover::FriProverOptions fri = {};
};

template <class C>
using ProofAndZeta = std::pair<proof::StarkProofWithPublicInputs<C>, QuadraticExtension>;

namespace detail {

inline void check_fri_arities(const trovek::fri::FriParams& params, const config::StarkConfig& config,
                              std::size_t degree_bits) {
    if (params.total_arities() + config.fri_config.cap_height > degree_bits + config.fri_config.rate_bits) {
        platform::panic("FRI total reduction arity is too large.");
    }
}

// RAII scope of the caller's timing tree, closed on every path.
class Scope {
public:
    Scope(TimingTree& timing, const char* name) : timing_(timing) {
        timing_.push(name, trovek::util::Level::Debug);
    }
    ~Scope() { timing_.pop(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    TimingTree& timing_;
};

// The prover for any public-input count and a digest of 0 or 4 elements (an
// empty digest is not observed); the width and digest checks are done.
template <class C, stark::Stark S>
platform::Result<ProofAndZeta<C>> prove(const S& stark, const config::StarkConfig& config,
                                        std::vector<PolynomialValues<GoldilocksField>> trace_poly_values,
                                        std::span<const GoldilocksField> public_inputs, TimingTree& timing,
                                        std::span<const GoldilocksField> preprocessed_digest,
                                        const ProveOptions& options) {
    using F = GoldilocksField;
    using FE = QuadraticExtension;
    using H = typename C::Hasher;
    using Batch = trovek::fri::oracle::PolynomialBatch<C>;
    constexpr std::size_t COLUMNS = S::COLUMNS;
    const auto& fri_config = config.fri_config;
    const std::size_t rate_bits = fri_config.rate_bits;
    const std::size_t cap_height = fri_config.cap_height;

    // 2. Degree and FRI shape.
    std::size_t degree_bits = trovek::util::log2_strict(trace_poly_values.at(0).len());
    auto fri_params = config.fri_params(degree_bits);
    check_fri_arities(fri_params, config, degree_bits);

    if (options.check_trace) TRY(trace_check::check_trace(stark, trace_poly_values, public_inputs));

    // 4. The sparse trace the helper columns are computed from.
    std::vector<PolynomialValues<F>> sparse_trace;
    {
        const auto lookups = stark.lookups();
        sparse_trace = create_sparse_trace_for_lookups(lookups, trace_poly_values, COLUMNS);
    }

    // 5. Trace commitment.
    std::optional<Batch> trace_commitment;
    {
        Scope scope(timing, "compute trace commitment");
        trace_commitment.emplace(Batch::from_values(std::move(trace_poly_values), rate_bits, false, cap_height, timing,
                                                    nullptr));
    }

    // 6. Transcript start.
    trovek::iop::challenger::Challenger<H> challenger;
    challenger.observe_elements(public_inputs);
    challenger.observe_elements(preprocessed_digest);
    config.observe(challenger);
    challenger.observe_cap(trace_commitment->merkle_tree.cap);

    // 7. Checks of the committed part.
    degree_bits = trovek::util::log2_strict(sparse_trace.at(0).len());
    fri_params = config.fri_params(degree_bits);
    check_fri_arities(fri_params, config, degree_bits);
    if (stark.constraint_degree() > (std::size_t{1} << rate_bits) + 1) {
        platform::panic("The degree of the Stark constraints must be <= blowup_factor + 1");
    }

    // 8. Lookup challenges: the betas of the challenge set.
    std::optional<std::vector<F>> lookup_challenges;
    if (stark::uses_lookups(stark)) {
        const auto set = lookup::get_grand_product_challenge_set(challenger, config.num_challenges);
        lookup_challenges.emplace();
        for (const auto& c : set) lookup_challenges->push_back(c.beta);
    }

    // 9. Helper columns, one task per (lookup, challenge).
    const auto lookups = stark.lookups();
    std::vector<PolynomialValues<F>> auxiliary_polys;
    {
        Scope scope(timing, "compute lookup helper columns");
        if (lookup_challenges) {
            auxiliary_polys =
                TRY(compute_lookup_helper_columns(lookups, *lookup_challenges, sparse_trace, stark.constraint_degree()));
        }
    }
    const std::size_t num_lookup_columns = stark::num_lookup_helper_columns(stark, config.num_challenges);

    // 10. Auxiliary commitment.
    std::optional<Batch> auxiliary_commitment;
    if (!auxiliary_polys.empty()) {
        Scope scope(timing, "compute auxiliary polynomials commitment");
        auxiliary_commitment.emplace(
            Batch::from_values(std::move(auxiliary_polys), rate_bits, false, cap_height, timing, nullptr));
    }
    if (auxiliary_commitment) challenger.observe_cap(auxiliary_commitment->merkle_tree.cap);

    // 11. First alphas.
    const auto first_alphas = challenger.get_n_challenges(config.num_challenges);

    // 12. Transcript binding: the constraints at a dummy point.
    const F g = F::root_of_unity(degree_bits);
    {
        std::optional<std::span<const F>> challenges;
        if (lookup_challenges) challenges = *lookup_challenges;
        bind_constraints_at_dummy_point(challenger, stark,
                                        auxiliary_commitment ? auxiliary_commitment->polynomials.size() : 0,
                                        public_inputs, lookups, challenges, first_alphas, degree_bits,
                                        num_lookup_columns);
    }

    // 13. Second alphas.
    const auto alphas = challenger.get_n_challenges(config.num_challenges);

    // 14. Quotient polynomials.
    std::vector<PolynomialCoeffs<F>> quotient_polys;
    {
        Scope scope(timing, "compute quotient polys");
        std::optional<std::span<const F>> challenges;
        if (lookup_challenges) challenges = *lookup_challenges;
        quotient_polys = compute_quotient_polys(stark, *trace_commitment,
                                                auxiliary_commitment ? &*auxiliary_commitment : nullptr, challenges,
                                                lookups, public_inputs, alphas, degree_bits, num_lookup_columns,
                                                rate_bits);
    }

    // 15. Split into chunks of n coefficients.
    std::vector<PolynomialCoeffs<F>> chunks;
    {
        Scope scope(timing, "split quotient polys");
        chunks = split_quotient_polys(std::move(quotient_polys), std::size_t{1} << degree_bits,
                                      stark::quotient_degree_factor(stark));
    }

    // 16. Quotient commitment.
    std::optional<Batch> quotient_commitment;
    {
        Scope scope(timing, "compute quotient commitment");
        quotient_commitment.emplace(Batch::from_coeffs(std::move(chunks), rate_bits, false, cap_height, timing, nullptr));
    }
    challenger.observe_cap(quotient_commitment->merkle_tree.cap);

    // 17. zeta, outside the subgroup.
    const FE zeta = challenger.get_extension_challenge();
    if (zeta.exp_power_of_2(degree_bits) == FE::one()) return platform::fail("Opening point is in the subgroup.");

    // 18. Openings, observed batch by batch.
    auto openings = proof::StarkOpeningSet::create<C>(
        zeta, g, *trace_commitment, auxiliary_commitment ? &*auxiliary_commitment : nullptr, &*quotient_commitment);
    for (const auto& batch : openings.to_fri_openings().batches) challenger.observe_extension_elements(batch.values);

    // 19, 20. FRI opening proof.
    std::vector<const Batch*> oracles = {&*trace_commitment};
    if (auxiliary_commitment) oracles.push_back(&*auxiliary_commitment);
    oracles.push_back(&*quotient_commitment);
    const auto instance = stark::fri_instance(stark, zeta, g, 0, 0, config);
    std::optional<trovek::fri::proof::FriProof<H>> opening_proof;
    {
        Scope scope(timing, "compute openings proof");
        opening_proof.emplace(Batch::prove_openings(instance, oracles, challenger, fri_params, std::nullopt,
                                                    std::nullopt, timing, options.fri));
    }

    // 21. The proof; the largest buffers are released in the background.
    proof::StarkProof<C> stark_proof{trace_commitment->merkle_tree.cap,
                                     auxiliary_commitment ? std::optional(auxiliary_commitment->merkle_tree.cap)
                                                          : std::nullopt,
                                     quotient_commitment->merkle_tree.cap, std::move(openings),
                                     std::move(*opening_proof)};
    auto release = std::make_shared<std::pair<std::vector<PolynomialValues<F>>, std::optional<Batch>>>(
        std::move(sparse_trace), std::move(trace_commitment));
    platform::pool::spawn([release]() mutable { release.reset(); });
    return ProofAndZeta<C>{
        proof::StarkProofWithPublicInputs<C>{std::move(stark_proof),
                                             std::vector<F>(public_inputs.begin(), public_inputs.end())},
        zeta};
}

}  // namespace detail

// Proves one STARK. Error values: "Trace poly values length mismatch" (the
// trace is not S::COLUMNS wide), "Opening point is in the subgroup.", a
// failed trace pre-check (when enabled), or a vanishing lookup denominator.
// Internal failures: "FRI total reduction arity is too large.", "The degree of
// the Stark constraints must be <= blowup_factor + 1" (rate_bits 0 for degree 3).
template <class C, stark::Stark S>
platform::Result<ProofAndZeta<C>> prove_and_get_zeta(
    const S& stark, const config::StarkConfig& config, std::vector<PolynomialValues<GoldilocksField>> trace_poly_values,
    const std::array<GoldilocksField, S::PUBLIC_INPUTS>& public_inputs, TimingTree& timing,
    const std::array<GoldilocksField, PREPROCESSED_DIGEST_LEN>& preprocessed_digest, const ProveOptions& options = {}) {
    if (trace_poly_values.size() != S::COLUMNS) return platform::fail("Trace poly values length mismatch");
    return detail::prove<C>(stark, config, std::move(trace_poly_values), public_inputs, timing, preprocessed_digest,
                            options);
}

// The version-1 form: public inputs of any length (observed as given; each
// evaluation frame asserts S::PUBLIC_INPUTS of them) and a digest of 0 or 4
// elements ("preprocessed_digest must be empty or exactly 4 elements"
// otherwise); an empty digest is not observed.
template <class C, stark::Stark S>
platform::Result<ProofAndZeta<C>> prove_and_get_zeta_with_digest_list(
    const S& stark, const config::StarkConfig& config, std::vector<PolynomialValues<GoldilocksField>> trace_poly_values,
    std::span<const GoldilocksField> public_inputs, TimingTree& timing,
    std::span<const GoldilocksField> preprocessed_digest, const ProveOptions& options = {}) {
    if (trace_poly_values.size() != S::COLUMNS) return platform::fail("Trace poly values length mismatch");
    if (!preprocessed_digest.empty() && preprocessed_digest.size() != PREPROCESSED_DIGEST_LEN) {
        return platform::failf("preprocessed_digest must be empty or exactly {} elements", PREPROCESSED_DIGEST_LEN);
    }
    return detail::prove<C>(stark, config, std::move(trace_poly_values), public_inputs, timing, preprocessed_digest,
                            options);
}

}  // namespace vindra::prover
