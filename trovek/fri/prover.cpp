/*
 * Builds the FRI proof once the polynomials have been combined into one extension-field
 * polynomial. fri_proof drives everything through a single challenger, whose observe/challenge
 * order must match fri_challenges exactly. For each reduction step it commits the current layer's
 * bit-reversed values as a Merkle tree, draws beta, folds the coefficients and re-evaluates them
 * on the next coset with coset_fft_ext. It then pads the transcript, emits the truncated final
 * polynomial and grinds a nonce through PowState::scan. It then draws the query indices and opens
 * the initial trees and every layer tree at each index, in parallel.
 */
#include "trovek/fri/prover.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/field/fft.hpp"
#include "trovek/field/types.hpp"
#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/util/bit_reverse.hpp"
#include "trovek/util/bits.hpp"

namespace trovek::fri::prover {

using hash::merkle_tree::MerkleTree;
using util::Level;

namespace detail {

// Evaluates on the coset by scaling coefficient i by shift^i, which turns a coset evaluation into
// a plain FFT over the subgroup. The c0 and c1 halves are transformed separately because the roots
// and the shift are base-field elements.
PolynomialValues<QuadraticExtension> coset_fft_ext(const PolynomialCoeffs<QuadraticExtension>& coeffs,
                                                   GoldilocksField shift, std::optional<std::size_t> zero_factor) {
    const std::size_t n = coeffs.len();
    if (n == 0) return {};
    // With a zero_factor hint only the first n >> zf coefficients are read, so the hint must
    // really mean the rest are zero. For example, n = 8 and zf = 2 gives live = 2. The shift is
    // capped at 63, and live is at least 1.
    const std::size_t live = zero_factor ? std::max<std::size_t>(n >> std::min<std::size_t>(*zero_factor, 63), 1) : n;
    std::vector<GoldilocksField> lo(n), hi(n);
    GoldilocksField power = GoldilocksField::one();
    for (std::size_t i = 0; i < live; ++i) {
        lo[i] = coeffs.coeffs[i].c0 * power;
        hi[i] = coeffs.coeffs[i].c1 * power;
        power *= shift;
    }
    const auto table = field::fft_root_table<GoldilocksField>(n);
    // Both base transforms share one root table and run concurrently, so the two halves never
    // touch the same vector.
    platform::pool::join([&] { field::fft_dispatch<GoldilocksField>(lo, zero_factor, &table); },
                         [&] { field::fft_dispatch<GoldilocksField>(hi, zero_factor, &table); });
    std::vector<QuadraticExtension> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = QuadraticExtension(lo[i], hi[i]);
    return PolynomialValues<QuadraticExtension>(std::move(out));
}

// Snapshots the challenger's sponge and writes its not-yet-absorbed inputs into elements 0..pos-1,
// which reproduces the state the real observe_element(witness) would permute. Every candidate then
// only needs element pos written, and the challenger itself is left untouched.
template <class H>
PowState<H>::PowState(const iop::challenger::Challenger<H>& challenger) : state(challenger.sponge_state()) {
    const auto pending = challenger.input_buffer();
    state.overwrite(pending, 0);
    pos = pending.size();
}

template <class H>
std::optional<std::uint64_t> PowState<H>::scan(std::uint64_t first, std::uint64_t count,
                                               std::uint32_t min_zeros) const {
    const auto hit = [&](GoldilocksField e7) {
        return static_cast<std::uint32_t>(std::countl_zero(e7.canonical())) >= min_zeros;
    };
    if constexpr (std::is_same_v<typename H::Permutation, hash::poseidon::PoseidonPermutation<GoldilocksField>>) {
        // Groups of candidates through the batched permutation; inside a
        // group the lowest hit wins, which keeps the scan order ascending.
        constexpr std::size_t kGroup = 8;
        std::array<hash::poseidon::State, kGroup> states;
        for (std::uint64_t base = 0; base < count; base += kGroup) {
            // The last group may be short. For example, count = 20 is scanned as groups of 8, 8
            // and 4, and only the first g states are permuted.
            const std::size_t g = static_cast<std::size_t>(std::min<std::uint64_t>(kGroup, count - base));
            for (std::size_t j = 0; j < g; ++j) {
                states[j] = state.state;
                // Each state restarts from the prepared snapshot, so candidates never see each
                // other's permutation output.
                states[j][pos] = GoldilocksField(first + base + j);
            }
            hash::poseidon::poseidon_batch(std::span(states.data(), g));
            for (std::size_t j = 0; j < g; ++j) {
                // Element 7 is the value the challenger would return as the response, and the same
                // leading-zero test as proof::pow_response_ok is applied to its canonical form.
                if (hit(states[j][7])) return first + base + j;
            }
        }
    } else {
        // Any other permutation is tried one candidate at a time on a copy of the snapshot, still
        // in ascending order.
        for (std::uint64_t c = 0; c < count; ++c) {
            typename H::Permutation s = state;
            s.state[pos] = GoldilocksField(first + c);
            s.template permute_n<8>();
            if (hit(s.state[7])) return first + c;
        }
    }
    return std::nullopt;
}

}  // namespace detail

namespace {

// Candidates are the canonical values below p: [0, 2^64 - 2^32).
constexpr std::uint64_t kCandidateEnd = 0xffffffff00000000ull;

}  // namespace

// Splits the candidate range [0, kCandidateEnd) into work items and returns the first hit. The
// challenger is only read, so fri_proof must still observe the witness afterwards.
template <class H>
GoldilocksField fri_proof_of_work(const iop::challenger::Challenger<H>& challenger, const FriConfig& config,
                                  bool deterministic) {
    const detail::PowState<H> st(challenger);
    const std::uint32_t min_zeros = proof::min_leading_zeros(config.proof_of_work_bits);
    // Work items hold 2^max(bits - 16, 0) candidates, capped at 2^63. For example, 20 bits gives e
    // = 4, so each item holds 16 consecutive candidates. items is a floor division, so for items
    // larger than 2^32 the tail of the range is not scanned.
    const std::uint32_t e = std::max<std::uint32_t>(config.proof_of_work_bits, 16) - 16;
    const std::uint64_t item = std::uint64_t{1} << std::min<std::uint32_t>(e, 63);
    const std::uint64_t items = kCandidateEnd / item;

    // Items are scanned in order on this thread, so the result is the smallest valid nonce in the
    // scanned range.
    if (deterministic) {
        for (std::uint64_t t = 0; t < items; ++t) {
            if (auto h = st.scan(t * item, item, min_zeros)) return GoldilocksField(*h);
        }
        platform::panic("Proof of work failed. This is highly unlikely!");
    }

    // Rounds of work items on the pool; workers skip the rest of a round once
    // any of them has reported a hit, and the first report wins.
    std::atomic<bool> found{false};
    std::uint64_t witness = 0;
    // A round holds 256 items per pool thread. The outer loop only rechecks found between rounds,
    // so a hit stops the search at the end of its round at the latest.
    const std::uint64_t round = std::max<std::size_t>(platform::pool::num_threads(), 1) * 256;
    for (std::uint64_t t0 = 0; t0 < items && !found.load(); t0 += round) {
        const std::uint64_t n = std::min(round, items - t0);
        platform::pool::for_each_index(static_cast<std::size_t>(n), [&](std::size_t i) {
            if (found.load(std::memory_order_relaxed)) return;
            if (auto h = st.scan((t0 + i) * item, item, min_zeros)) {
                bool expected = false;
                // Only the worker that flips found from false to true writes witness, so exactly
                // one hit is kept even if several workers succeed in the same round.
                if (found.compare_exchange_strong(expected, true)) witness = *h;
            }
        });
    }
    // This is reached only when every item has been scanned without a hit.
    if (!found.load()) platform::panic("Proof of work failed. This is highly unlikely!");
    return GoldilocksField(witness);
}

namespace {

// sum_k beta^k coeffs[j 2^a + k] for every whole run j (Horner from the
// run's last coefficient); a trailing partial run is dropped.
PolynomialCoeffs<QuadraticExtension> fold(const PolynomialCoeffs<QuadraticExtension>& coeffs, std::size_t arity_bits,
                                          QuadraticExtension beta) {
    const std::size_t arity = std::size_t{1} << arity_bits;
    const std::size_t runs = coeffs.len() / arity;
    std::vector<QuadraticExtension> out(runs);
    platform::pool::for_each_chunk(runs, 1024, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) {
            QuadraticExtension acc = QuadraticExtension::zero();
            // Horner from the run's top coefficient. For arity 2 this gives coeffs[2j] + beta *
            // coeffs[2j + 1]. Runs are independent, so chunks of 1024 can be folded in parallel.
            for (std::size_t k = arity; k-- > 0;) acc = acc * beta + coeffs.coeffs[j * arity + k];
            out[j] = acc;
        }
    });
    return PolynomialCoeffs<QuadraticExtension>(std::move(out));
}

// Runs of 2^a values as leaves of (c0, c1) pairs.
hash::leaf_rows::LeafRows layer_leaves(const std::vector<QuadraticExtension>& values, std::size_t arity_bits) {
    const std::size_t arity = std::size_t{1} << arity_bits;
    // Each leaf holds 2 * arity base elements, for example 8 for arity_bits = 2. values.size()
    // must be a multiple of the arity, or trailing values are silently left out.
    hash::leaf_rows::LeafRows leaves(values.size() / arity, 2 * arity);
    platform::pool::for_each_chunk(leaves.size(), 256, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) {
            const auto leaf = leaves.row(j);
            for (std::size_t k = 0; k < arity; ++k) {
                leaf[2 * k] = values[j * arity + k].c0;
                leaf[2 * k + 1] = values[j * arity + k].c1;
            }
        }
    });
    return leaves;
}

// The inverse of layer_leaves: consecutive (c0, c1) pairs become extension values, and an odd
// trailing element is ignored.
std::vector<QuadraticExtension> leaf_to_extension(std::span<const GoldilocksField> leaf) {
    std::vector<QuadraticExtension> out(leaf.size() / 2);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = QuadraticExtension(leaf[2 * k], leaf[2 * k + 1]);
    return out;
}

}  // namespace

template <class H>
proof::FriProof<H> fri_proof(std::span<const MerkleTree<H>* const> initial_merkle_trees,
                             PolynomialCoeffs<QuadraticExtension> lde_polynomial_coeffs,
                             PolynomialValues<QuadraticExtension> lde_polynomial_values,
                             iop::challenger::Challenger<H>& challenger, const FriParams& params,
                             std::optional<std::size_t> padded_final_poly_len,
                             std::optional<std::size_t> padded_num_reduction_steps, util::timing::TimingTree& timing,
                             const FriProverOptions& options) {
    const FriConfig& config = params.config;
    proof::FriProof<H> result;

    // 5. Commit phase: fold layer by layer, committing each layer's values.
    timing.push("fold codewords in the commitment phase", Level::Debug);
    PolynomialCoeffs<QuadraticExtension> coeffs = std::move(lde_polynomial_coeffs);
    std::vector<QuadraticExtension> values = std::move(lde_polynomial_values.values);
    GoldilocksField shift = GoldilocksField::coset_shift();
    std::vector<MerkleTree<H>> trees;
    trees.reserve(params.reduction_arity_bits.size());
    for (const std::uint64_t a : params.reduction_arity_bits) {
        // Reverses in place so that each run of 2^a consecutive values is one coset of the 2^a-th
        // roots. One Merkle leaf then carries everything a query needs to fold that step.
        util::reverse_index_bits_in_place(values);
        trees.push_back(MerkleTree<H>::new_tree(layer_leaves(values, a), config.cap_height));
        // The cap must be observed before beta is drawn, and in this order, because fri_challenges
        // replays cap then beta for each step.
        challenger.observe_cap(trees.back().cap);
        const QuadraticExtension beta = challenger.get_extension_challenge();
        coeffs = fold(coeffs, a, beta);
        // Folding by 2^a maps x to x^(2^a), so the next layer lives on the coset shifted by
        // shift^(2^a).
        shift = shift.exp_power_of_2(a);
        // The folded polynomial has 1/2^a as many coefficients, and the next layer has the same
        // number of values.
        values = detail::coset_fft_ext(coeffs, shift).values;
    }
    // 6. Transcript padding of absent steps.
    proof::observe_step_padding(challenger, config.cap_height, trees.size(), padded_num_reduction_steps);
    // 7. The final polynomial: the low coefficients (the rest are zero for
    //    an honest degree and are not checked here).
    coeffs.coeffs.resize(coeffs.len() >> config.rate_bits);
    // The final polynomial keeps len >> rate_bits coefficients. For example, 32 coefficients with
    // rate_bits = 3 keep 4.
    result.final_poly = std::move(coeffs);
    proof::observe_final_poly(challenger, result.final_poly, padded_final_poly_len);
    timing.pop();

    // 8. Proof of work.
    timing.push("find proof-of-work witness", Level::Debug);
    // The grinding runs on a copy of the sponge state. The real transcript step is the
    // observe_element that follows, which is what the verifier replays.
    result.pow_witness = fri_proof_of_work(challenger, config, options.deterministic_pow);
    timing.pop();
    challenger.observe_element(result.pow_witness);
    // The response must pass the verifier's own rule. A nonce from grinding that fails here means
    // the prepared state disagrees with the challenger.
    if (!proof::pow_response_ok(challenger.get_challenge(), config.proof_of_work_bits)) {
        platform::panic("assertion failed: leading_zeros >= min_leading_zeros");
    }

    // 9. Query rounds, built in parallel in challenge order.
    const std::size_t n_lde = std::size_t{1} << params.lde_bits();
    std::vector<std::uint64_t> indices;
    indices.reserve(config.num_query_rounds);
    for (std::uint64_t r = 0; r < config.num_query_rounds; ++r) {
        // Since n_lde is a power of two, % n_lde equals the verifier's & mask, so both derive the
        // same index.
        indices.push_back(challenger.get_challenge().canonical() % n_lde);
    }
    // platform::pool::map returns one round per index slot, so the rounds keep the challenge order
    // even though they are built in parallel.
    result.query_round_proofs = platform::pool::map(indices.size(), [&](std::size_t r) {
        std::size_t x = indices[r];
        proof::FriQueryRound<H> round;
        round.initial_trees_proof.evals_proofs.reserve(initial_merkle_trees.size());
        for (const auto* tree : initial_merkle_trees) {
            // Every initial tree must have at least 2^lde_bits leaves, or the query panics here.
            if (x >= tree->leaves.size()) {
                platform::panicf("index out of bounds: the len is {} but the index is {}", tree->leaves.size(), x);
            }
            const auto leaf = tree->leaves[x];
            round.initial_trees_proof.evals_proofs.emplace_back(std::vector<GoldilocksField>(leaf.begin(), leaf.end()),
                                                                tree->prove(x));
        }
        for (std::size_t i = 0; i < trees.size(); ++i) {
            // Dropping a_i low bits gives the leaf that holds the point's coset in layer i. For
            // example, x = 45 with arities [3, 2] opens leaf 5 and then leaf 1.
            x >>= params.reduction_arity_bits[i];
            round.steps.push_back({leaf_to_extension(trees[i].leaves[x]), trees[i].prove(x)});
        }
        return round;
    });

    // 10. The caps; the layer trees are dropped with this frame.
    result.commit_phase_merkle_caps.reserve(trees.size());
    // The caps are collected only after the queries, because the query rounds still read the full
    // trees.
    for (const auto& t : trees) result.commit_phase_merkle_caps.push_back(t.cap);
    return result;
}

// Explicit instantiations. Only the two hash types below link against these templates.
#define TROVEK_FRI_PROVER_INSTANTIATE(H)                                                                          \
    template struct detail::PowState<H>;                                                                          \
    template GoldilocksField fri_proof_of_work<H>(const iop::challenger::Challenger<H>&, const FriConfig&, bool); \
    template proof::FriProof<H> fri_proof<H>(                                                                     \
        std::span<const MerkleTree<H>* const>, PolynomialCoeffs<QuadraticExtension>,                              \
        PolynomialValues<QuadraticExtension>, iop::challenger::Challenger<H>&, const FriParams&,                  \
        std::optional<std::size_t>, std::optional<std::size_t>, util::timing::TimingTree&, const FriProverOptions&);

TROVEK_FRI_PROVER_INSTANTIATE(hash::poseidon::PoseidonHash)
TROVEK_FRI_PROVER_INSTANTIATE(hash::blake3_perm::Blake3Hash<27>)

}  // namespace trovek::fri::prover
