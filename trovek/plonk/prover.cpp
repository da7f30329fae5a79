/*
 * Turns a circuit's witness into a PLONK proof in stages that all feed one Fiat-Shamir transcript.
 * Each commitment's Merkle cap is observed before the challenges that depend on it are drawn, so
 * the stage order is fixed. prove_maybe_warmup builds the partition witness and passes it to
 * prove_with_partition_witness. That function commits to the wires, then to the Z, partial-product
 * and lookup polynomials, then to the quotient chunks cut by split_quotient, and opens the four
 * oracles with FRI. The Scope helper wraps each stage in a timing entry, and the result is
 * rejected unless the native verifier accepts it.
 */
#include "trovek/plonk/prover.hpp"

#include <memory>
#include <utility>

#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/iop/challenger.hpp"
#include "trovek/iop/generator.hpp"
#include "trovek/plonk/lookup.hpp"
#include "trovek/plonk/partial_products_zs.hpp"
#include "trovek/plonk/quotient.hpp"
#include "trovek/plonk/verifier.hpp"

namespace trovek::plonk::prover {

using circuit_data::CommonCircuitData;
using circuit_data::ProverOnlyCircuitData;
using field::GoldilocksField;
using field::PolynomialCoeffs;
using field::PolynomialValues;
using field::QuadraticExtension;
using util::Level;

// Expects q to have at least quotient_degree_factor * n coefficients, all zero beyond that count.
// For example, with n = 8 and factor 8, q is trimmed to 64 coefficients and, without zero
// knowledge, cut into 8 chunks of 8. Both failed checks panic rather than return an error.
std::vector<PolynomialCoeffs<GoldilocksField>> split_quotient(PolynomialCoeffs<GoldilocksField> q,
                                                              const CommonCircuitData& common) {
    const std::size_t n = common.degree();
    const std::size_t quotient_degree = common.quotient_degree_factor * n;
    if (q.len() < quotient_degree) {
        platform::panic(
            "Quotient has failed, the vanishing polynomial is not divisible by Z_H: Condition failed: "
            "`self.len() >= len`");
    }
    if (!q.trim_checked(quotient_degree)) {
        platform::panic(
            "Quotient has failed, the vanishing polynomial is not divisible by Z_H: Condition failed: "
            "`self.coeffs[len..].iter().all(F::is_zero)`");
    }
    if (!common.config.zero_knowledge) return q.chunks(n);

    // Under zero knowledge each chunk is chunk_deg long, and l = n - chunk_deg further
    // coefficients are left for a random mask, so each chunk still fits in n coefficients.
    const std::size_t chunk_deg = proof::zk_chunk_degree(common);
    const std::size_t l = n - chunk_deg;
    auto chunks = q.chunks(chunk_deg);
    const std::size_t k = chunks.size();
    // masks[j] is r_(j+1).
    auto masks = platform::pool::map(k - 1, [&](std::size_t) { return GoldilocksField::rand_vec(l); });
    for (std::size_t j = 0; j < k; ++j) {
        auto& c = chunks[j].coeffs;
        // Chunk j loses r_j in its lowest l coefficients and, unless it is last, gains r_(j+1)
        // after its own coefficients. So r_(j+1), added to chunk j and taken from chunk j+1,
        // cancels in sum_j X^(j chunk_deg) c_j.
        if (j > 0) {
            // A short last chunk is padded to l so the mask subtraction stays in range.
            if (c.size() < l) c.resize(l, GoldilocksField::zero());
            const auto& r = masks[j - 1];
            for (std::size_t t = 0; t < l; ++t) c[t] -= r[t];
        }
        if (j + 1 < k) {
            c.insert(c.end(), masks[j].begin(), masks[j].end());
        }
        // Every chunk is zero-padded to exactly n coefficients; a chunk that is already longer
        // cannot be padded and panics.
        if (c.size() > n) platform::panic("Degree of last chunk unexpectedly high");
        c.resize(n, GoldilocksField::zero());
    }
    return chunks;
}

namespace {

// A scope of the timing tree closed on every path.
class Scope {
public:
    // Pushes at debug level, and the destructor pops, so a stage left by an early return or
    // exception still closes its entry.
    Scope(util::timing::TimingTree& t, std::string name) : t_(t) { t_.push(std::move(name), Level::Debug); }
    ~Scope() { t_.pop(); }
    // Not copyable, so each push is matched by exactly one pop.
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    util::timing::TimingTree& t_;
};

// Bundles the prover's generators, watch index and representative map with the wire count and
// degree. The watch index is passed by address, so prover must outlive the returned value.
iop::generator::GenerationData generation_data(const auto& prover, const CommonCircuitData& common) {
    return iop::generator::GenerationData{prover.generators, &prover.generators_by_watch, prover.representative_map,
                                          common.config.num_wires, common.degree()};
}

}  // namespace

// Consumes the partition witness. It panics on shape errors (quotient not divisible by Z_H, too
// few routed wires, degree above the two-adicity) and returns an error when zeta lies in the
// subgroup or the finished proof fails verification.
template <config::PlonkConfig C>
platform::Result<proof::ProofWithPublicInputs<C>> prove_with_partition_witness(
    const ProverOnlyCircuitData<C>& prover, const CommonCircuitData& common, iop::witness::PartitionWitness witness,
    util::timing::TimingTree& timing) {
    using H = typename C::Hasher;
    using Batch = fri::oracle::PolynomialBatch<C>;
    const bool has_lookup = !common.luts.empty();
    // Multiplicities are assigned into the witness before the full witness is built from it.
    if (has_lookup) lookup::assign_lookup_multiplicities<C>(prover, common, witness);
    const auto& cfg = common.config;
    const std::size_t nc = cfg.num_challenges;
    const std::size_t rate_bits = cfg.fri_config.rate_bits;
    const std::size_t cap_height = cfg.fri_config.cap_height;
    const bool zk = cfg.zero_knowledge;
    // A missing FFT root table becomes nullptr, which is passed to each commitment.
    const auto* root_table = prover.fft_root_table ? &*prover.fft_root_table : nullptr;

    const std::vector<GoldilocksField> public_inputs = witness.get_targets(prover.public_input_targets);
    // Only the hash of the public inputs enters the transcript and the quotient; the raw values
    // are returned beside the proof.
    const auto public_inputs_hash = C::InnerHasher::hash_no_pad(public_inputs);

    iop::challenger::Challenger<H> challenger;
    // The transcript opens with the FRI parameters, the circuit digest and the public-input hash,
    // in this order; a verifier must replay the same observations to derive the same challenges.
    common.fri_params.observe(challenger);
    challenger.observe_hash(prover.circuit_digest);
    challenger.observe_elements(public_inputs_hash.to_vec());

    iop::witness::WitnessMatrix matrix;
    {
        Scope s(timing, "compute full witness");
        // full_witness is called on an rvalue, so the partition witness is consumed here.
        matrix = std::move(witness).full_witness();
    }
    std::vector<PolynomialValues<GoldilocksField>> wire_values;
    {
        Scope s(timing, "compute wire polynomials");
        wire_values = platform::pool::map(matrix.wire_values.size(), [&](std::size_t c) {
            return PolynomialValues<GoldilocksField>(matrix.wire_values[c]);
        });
    }
    auto wires_commitment = std::make_shared<Batch>();
    {
        Scope s(timing, "compute wires commitment");
        *wires_commitment = Batch::from_values(std::move(wire_values), rate_bits, zk, cap_height, timing, root_table);
    }
    // betas and gammas depend on the wires cap, so they are drawn only after it is observed.
    challenger.observe_cap(wires_commitment->merkle_tree.cap);
    const auto betas = challenger.get_n_challenges(nc);
    const auto gammas = challenger.get_n_challenges(nc);
    std::vector<GoldilocksField> deltas;
    // With lookups, deltas holds 4 * nc values: the betas, the gammas and 2 * nc fresh challenges.
    // The quotient stage requires at least 4 * nc.
    if (has_lookup) {
        deltas = betas;
        deltas.insert(deltas.end(), gammas.begin(), gammas.end());
        const auto more = challenger.get_n_challenges(2 * nc);
        deltas.insert(deltas.end(), more.begin(), more.end());
    }

    // Partial products need quotient_degree_factor below num_routed_wires; otherwise this panics.
    if (common.quotient_degree_factor >= cfg.num_routed_wires) {
        platform::panic(
            "When the number of routed wires is smaller that the degree, we should change the logic to avoid "
            "computing partial products.");
    }
    std::vector<std::vector<PolynomialValues<GoldilocksField>>> pps_and_zs;
    {
        Scope s(timing, "compute partial products");
        pps_and_zs = all_wires_permutation_partial_products(matrix, betas, gammas, prover, common);
    }
    std::vector<PolynomialValues<GoldilocksField>> zs_pps;
    // Oracle 2 lists all Z's first (the last list entry of each challenge), then every challenge's
    // partial products, then the lookup polynomials. For example, with nc = 2 and 3 partial
    // products, the Z's are columns 0-1, the partial products 2-7 and the lookups start at 8.
    // compute_quotient_polys and leaf_lengths read this same layout.
    for (auto& list : pps_and_zs) zs_pps.push_back(std::move(list.back()));
    for (auto& list : pps_and_zs) {
        for (std::size_t t = 0; t + 1 < list.size(); ++t) zs_pps.push_back(std::move(list[t]));
    }
    pps_and_zs.clear();
    if (has_lookup) {
        auto lookup_polys = lookup::compute_all_lookup_polys<C>(matrix, deltas, prover, common);
        for (auto& p : lookup_polys) zs_pps.push_back(std::move(p));
    }
    // The witness matrix is no longer needed; clearing it frees its memory before the large
    // commitment is built.
    matrix = {};
    auto zs_commitment = std::make_shared<Batch>();
    {
        Scope s(timing, "commit to partial products, Z's and, if any, lookup polynomials");
        *zs_commitment = Batch::from_values(std::move(zs_pps), rate_bits, zk, cap_height, timing, root_table);
    }
    challenger.observe_cap(zs_commitment->merkle_tree.cap);
    // alphas are drawn only after the Z commitment is observed, so they depend on it.
    const auto alphas = challenger.get_n_challenges(nc);

    std::vector<PolynomialCoeffs<GoldilocksField>> quotient_polys;
    {
        Scope s(timing, "compute quotient polys");
        quotient_polys = quotient::compute_quotient_polys<C>(common, prover, public_inputs_hash, *wires_commitment,
                                                             *zs_commitment, betas, gammas, deltas, alphas);
    }
    std::vector<PolynomialCoeffs<GoldilocksField>> chunks;
    {
        Scope s(timing, "split up quotient polys");
        // Each quotient polynomial is split on its own pool task; the chunks are then flattened in
        // polynomial order.
        auto per_poly = platform::pool::map(quotient_polys.size(), [&](std::size_t i) {
            return split_quotient(std::move(quotient_polys[i]), common);
        });
        for (auto& list : per_poly) {
            for (auto& c : list) chunks.push_back(std::move(c));
        }
    }
    quotient_polys.clear();
    // Under zero knowledge one random polynomial of n coefficients is committed after the quotient
    // chunks; it is the extra column that serialization counts as zk.
    if (zk) chunks.emplace_back(GoldilocksField::rand_vec(common.degree()));
    auto quotient_commitment = std::make_shared<Batch>();
    {
        Scope s(timing, "commit to quotient polys");
        *quotient_commitment = Batch::from_coeffs(std::move(chunks), rate_bits, zk, cap_height, timing, root_table);
    }
    challenger.observe_cap(quotient_commitment->merkle_tree.cap);
    const QuadraticExtension zeta = challenger.get_extension_challenge();
    // root_of_unity needs degree_bits within the extension's two-adicity.
    if (common.degree_bits() > QuadraticExtension::TWO_ADICITY) {
        platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
    }
    // If zeta^n = 1, zeta lies in the size-n subgroup where Z_H vanishes, so the call fails rather
    // than open there.
    if (zeta.exp_power_of_2(common.degree_bits()) == QuadraticExtension::one()) {
        return platform::fail("Opening point is in the subgroup.");
    }
    const QuadraticExtension g = QuadraticExtension::root_of_unity(common.degree_bits());

    proof::OpeningSet openings;
    {
        Scope s(timing, "construct the opening set, including lookups");
        openings = proof::OpeningSet::new_<C>(zeta, g, prover.constants_sigmas_batch, *wires_commitment,
                                              *zs_commitment, *quotient_commitment, common);
    }
    // Every opened value is observed, so the FRI challenges depend on the openings.
    for (const auto& batch : openings.to_fri_openings().batches) challenger.observe_extension_elements(batch.values);

    const auto instance = common.get_fri_instance(zeta);
    fri::proof::FriProof<H> opening_proof;
    {
        Scope s(timing, "compute opening proofs");
        // This oracle order (constants-sigmas, wires, Z's, quotient) fixes the oracle indices 0 to
        // 3 used by FRI and by serialization's per-round entries.
        const Batch* oracles[] = {&prover.constants_sigmas_batch, wires_commitment.get(), zs_commitment.get(),
                                  quotient_commitment.get()};
        opening_proof = Batch::prove_openings(instance, oracles, challenger, common.fri_params, std::nullopt,
                                              std::nullopt, timing);
    }

    // The proof keeps copies of the three caps, so the commitments themselves are no longer
    // needed.
    proof::ProofWithPublicInputs<C> out{
        proof::Proof<C>{wires_commitment->merkle_tree.cap, zs_commitment->merkle_tree.cap,
                        quotient_commitment->merkle_tree.cap, std::move(openings), std::move(opening_proof)},
        public_inputs};
    // The last owners of the commitments are moved into a pool task, so their memory is freed
    // there rather than on this thread.
    platform::pool::spawn([a = std::move(wires_commitment), b = std::move(zs_commitment),
                           c = std::move(quotient_commitment)]() mutable {
        a.reset();
        b.reset();
        c.reset();
    });

    // A proof that its own verifier rejects is never returned.
    const circuit_data::VerifierOnlyCircuitData<C> verifier_only{prover.constants_sigmas_batch.merkle_tree.cap,
                                                                 prover.circuit_digest};
    if (auto ok = verifier::verify_proof<C>(out, verifier_only, common); !ok) {
        return std::unexpected(ok.error().with_context("Proof does not verify"));
    }
    return out;
}

// Takes mutable prover data because a successful slow path records the generator schedule.
template <config::PlonkConfig C>
platform::Result<proof::ProofWithPublicInputs<C>> prove_maybe_warmup(ProverOnlyCircuitData<C>& prover,
                                                                     const CommonCircuitData& common,
                                                                     iop::witness::PartialWitness inputs,
                                                                     util::timing::TimingTree& timing) {
    const auto data = generation_data(prover, common);
    // With a recorded schedule, the witness is generated by replaying it. Otherwise the generators
    // run normally and return the schedule they followed.
    if (!prover.generator_schedule.empty()) {
        auto witness = TRY(iop::generator::generate_partial_witness_fast(std::move(inputs), data,
                                                                         prover.generator_schedule));
        return prove_with_partition_witness<C>(prover, common, std::move(witness), timing);
    }
    auto generated = TRY(iop::generator::generate_partial_witness(std::move(inputs), data, true));
    auto result = prove_with_partition_witness<C>(prover, common, std::move(generated.witness), timing);
    // The schedule is kept only if the proof succeeded, so a failed first run leaves the next call
    // on the slow path.
    if (result) prover.generator_schedule = std::move(generated.schedule);
    return result;
}

// Explicit instantiations for the two configurations; since the templates are defined in this
// file, other configurations have no definitions to link against.
#define TROVEK_INSTANTIATE(CFG)                                                                               \
    template platform::Result<proof::ProofWithPublicInputs<CFG>> prove_with_partition_witness(                \
        const ProverOnlyCircuitData<CFG>&, const CommonCircuitData&, iop::witness::PartitionWitness,          \
        util::timing::TimingTree&);                                                                           \
    template platform::Result<proof::ProofWithPublicInputs<CFG>> prove_maybe_warmup(                          \
        ProverOnlyCircuitData<CFG>&, const CommonCircuitData&, iop::witness::PartialWitness,                  \
        util::timing::TimingTree&);
TROVEK_INSTANTIATE(config::PoseidonGoldilocksConfig)
TROVEK_INSTANTIATE(config::Blake3GoldilocksConfig)
#undef TROVEK_INSTANTIATE

}  // namespace trovek::plonk::prover
