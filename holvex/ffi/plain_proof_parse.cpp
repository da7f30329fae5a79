// Parsing a plain proof into the public statement and the private witness.
//
// A plain proof comes from outside, so every width, count, index and bound is
// checked before it is used, with checked arithmetic for every product of
// declared sizes; nothing a proof holds can reach an internal failure of the
// program compiler, the Merkle code or the evaluator.
#include "holvex/ffi/plain_proof_parse.hpp"

#include <algorithm>
#include <limits>

#include "holvex/api/check_messages.hpp"
#include "holvex/api/proof_utils.hpp"
#include "lumra_blake3/common.hpp"
#include "platform/log.hpp"

namespace holvex::ffi::plain_proof {
namespace {

using api::check_messages::ensure_eq_failed;
using api::proof::PublicProofParams;
using api::proof::PrivateProofParams;
using circuit::chip::blake3::program::AuxiliaryCvLocation;
using circuit::chip::blake3::program::AuxiliaryMsgLocation;
using circuit::chip::blake3::program::ProofSource;
using platform::Result;

// Width limits: m, n, k and the u32 index conversions are checked against kU32Max; noise_rank, e
// and top_k are checked against kU16Max.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU16Max = std::numeric_limits<std::uint16_t>::max();
// Upper bound on the expert count, enforced at the end of parse_proof's MoE section.
constexpr std::size_t kMaxExperts = 1024;
// Merkle leaves are chunks of this length, and every committed byte length is rounded up to whole
// chunks.
constexpr std::size_t kChunk = lumra_blake3::CHUNK_LEN;

// The product of the factors as a byte length; it and its padding to whole
// chunks must fit 64 bits.
Result<std::uint64_t> declared_len(std::initializer_list<std::uint64_t> factors) {
    // Multiplies the factors with overflow detection, then also checks that adding kChunk - 1
    // fits, because leaves_for and padded later add exactly that. The unpadded product is
    // returned: {3, 5} gives 15, and any overflow lists the factors in the error.
    std::uint64_t product = 1;
    bool overflow = false;
    for (std::uint64_t f : factors) overflow |= __builtin_mul_overflow(product, f, &product);
    std::uint64_t padded;
    overflow |= __builtin_add_overflow(product, kChunk - 1, &padded);
    if (overflow) {
        std::string list = "[";
        // Builds text such as "[3, 5]". The separator is added only once the string holds more
        // than the opening bracket.
        for (std::uint64_t f : factors) list += (list.size() > 1 ? ", " : "") + std::to_string(f);
        list += ']';
        return platform::failf("declared dimensions {} overflow usize", list);
    }
    return product;
}

// Ceiling division: a length of 0 needs 0 leaves, and one byte past a chunk boundary needs one
// more leaf.
std::uint64_t leaves_for(std::uint64_t len) { return (len + kChunk - 1) / kChunk; }
std::uint64_t padded(std::uint64_t len) { return leaves_for(len) * kChunk; }

// Maps a location's source to the proof that holds its bytes. The result is null only when Routing
// is requested of a dense proof or the enum holds an unlisted value; callers turn null into an
// error.
const MerkleProof* source_proof(const PlainProof& proof, ProofSource source) {
    switch (source) {
        case ProofSource::A: return &proof.a.proof;
        case ProofSource::Bt: return &proof.bt.proof;
        case ProofSource::Routing: return proof.moe ? &proof.moe->routing_proof : nullptr;
    }
    return nullptr;
}

// The routing base of an expert: where its entries start in the flat array.
std::uint32_t routing_base(const MoEProofParams& moe) {
    // Offsets are running ends, so expert i starts where expert i - 1 ended; offsets [4, 9, 12]
    // give expert 2 a base of 9. Callers must ensure expert_idx <= routing_end_offsets.size() so
    // the index is valid.
    return moe.expert_idx == 0 ? 0 : moe.routing_end_offsets[moe.expert_idx - 1];
}

// Every opened row's strip [r*k, r*k + k_r) lies in chunks that the Merkle
// proof opens. Checked before the statement is compiled: the program grows
// with the bytes it opens, so a proof that declares huge rows but carries few
// chunks is refused before any work in proportion to its declared sizes.
platform::Status strips_covered(std::span<const std::size_t> rows, const MatrixMerkleProof& proof, std::size_t k,
                                std::size_t k_r) {
    // Only indices that have matching leaf data count as opened. Sorting and removing duplicates
    // lets each strip be checked as one contiguous run below.
    std::vector<std::size_t> opened(proof.proof.leaf_indices.begin(),
                                    proof.proof.leaf_indices.begin() +
                                        std::min(proof.proof.leaf_indices.size(), proof.proof.leaf_data.size()));
    std::sort(opened.begin(), opened.end());
    opened.erase(std::unique(opened.begin(), opened.end()), opened.end());
    for (std::size_t r : rows) {
        const std::uint64_t first = static_cast<std::uint64_t>(r) * k / kChunk;  // r*k fits: r < rows of the matrix
        // Last chunk the strip touches. parse_proof checks k_r >= 1 before this runs, so k_r - 1
        // cannot wrap. For example, if the chunk length were 1024, then r = 20, k = 100, k_r = 96
        // gives bytes 2000..2095, which are chunks 1 through 2.
        const std::uint64_t last = (static_cast<std::uint64_t>(r) * k + k_r - 1) / kChunk;
        const auto it = std::lower_bound(opened.begin(), opened.end(), first);
        const std::uint64_t needed = last - first;
        // In a sorted set without duplicates, chunks first..last are all present exactly when
        // first is present and the entry `needed` places later equals last. Opened {4, 5, 6}
        // covers 4..6, but {4, 6, 7} fails because two steps from 4 land on 7.
        if (it == opened.end() || *it != first || static_cast<std::uint64_t>(opened.end() - it) <= needed ||
            *(it + static_cast<std::ptrdiff_t>(needed)) != last) {
            return std::unexpected(
                platform::Error("Not all required bytes covered by leaves").with_context("Failed to extract strip"));
        }
    }
    return {};
}

}  // namespace

// Converts both opened index lists to u32, keeping their order, and fails on the first index above
// the u32 maximum. The A list becomes the outer token indices, and the B list the column list that
// parse_proof rebases.
Result<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> PlainProof::moe_inner_indices() const {
    std::vector<std::uint32_t> a_rows, b_rows;
    for (std::size_t r : a.row_indices) {
        if (r > kU32Max) return platform::fail("A row index exceeds u32");
        a_rows.push_back(static_cast<std::uint32_t>(r));
    }
    for (std::size_t r : bt.row_indices) {
        if (r > kU32Max) return platform::fail("B row index exceeds u32");
        b_rows.push_back(static_cast<std::uint32_t>(r));
    }
    return std::pair{std::move(a_rows), std::move(b_rows)};
}

// Turns an opened index list into a periodic pattern plus its start offset, which become t_rows or
// t_cols. The list must be non-empty and strictly increasing, so its first element is the minimum
// and the subtraction cannot wrap. For example, [8, 9, 12, 13] becomes pattern [0, 1, 4, 5] with
// offset 8, if the pattern accepts that offset.
Result<std::pair<api::proof::PeriodicPattern, std::uint32_t>> list_to_pattern(std::span<const std::uint32_t> indices) {
    if (indices.empty()) return platform::fail("pattern parsing error: Empty indices");
    for (std::size_t i = 1; i < indices.size(); ++i) {
        if (indices[i] <= indices[i - 1]) return platform::fail("pattern parsing error: Indices not strictly increasing");
    }
    const std::uint32_t offset = indices.front();
    std::vector<std::uint32_t> shifted;
    shifted.reserve(indices.size());
    for (std::uint32_t i : indices) shifted.push_back(i - offset);
    auto pattern = api::proof::PeriodicPattern::from_list(shifted);
    if (!pattern) return std::unexpected(pattern.error().with_context("pattern parsing error"));
    if (!pattern->offset_is_valid(offset)) {
        return platform::failf("pattern parsing error: offset {} is not valid for pattern", offset);
    }
    return std::pair{*pattern, offset};
}

// Reads k_r bytes from r * k for each row, in the given row order, so the last k - k_r bytes of
// every row are never taken. An overflowing start reports the same message as uncovered bytes.
Result<std::vector<Strip>> extract_strips(std::span<const std::size_t> rows, const MatrixMerkleProof& proof,
                                          std::size_t k, std::size_t k_r) {
    std::vector<Strip> strips;
    strips.reserve(rows.size());
    for (std::size_t r : rows) {
        std::size_t start;
        auto bytes = __builtin_mul_overflow(r, k, &start)
                         ? Result<std::vector<std::uint8_t>>(platform::fail("Not all required bytes covered by leaves"))
                         : proof.proof.extract_bytes(start, k_r);
        if (!bytes) return std::unexpected(bytes.error().with_context("Failed to extract strip"));
        strips.push_back(std::move(*bytes));
    }
    return strips;
}

// Produces one 64-byte block per location, in location order, read from the tree the location
// names. A Routing location on a dense proof fails.
Result<std::vector<std::array<std::uint8_t, 64>>> PlainProof::extract_external_messages(
    std::span<const AuxiliaryMsgLocation> locations) const {
    std::vector<std::array<std::uint8_t, 64>> out;
    out.reserve(locations.size());
    for (const auto& loc : locations) {
        const MerkleProof* p = source_proof(*this, loc.source);
        if (!p) return platform::fail("ProofSource::Routing requested on a non-MoE PlainProof");
        const auto bytes = TRY(p->extract_bytes(loc.offset, 64));
        std::array<std::uint8_t, 64> block;
        std::copy(bytes.begin(), bytes.end(), block.begin());
        out.push_back(block);
    }
    return out;
}

// Returns one chaining value per location. It first looks for an exact start/end match among the
// sibling ranges the proof supplies; otherwise it recomputes the value from opened data under
// job_key and logs a warning.
Result<std::vector<Hash>> compute_external_cvs(std::span<const AuxiliaryCvLocation> locations, const PlainProof& proof,
                                               std::size_t k, const Hash& job_key) {
    // Committed lengths (the caller has checked that these products fit).
    const std::size_t columns = proof.n * (proof.moe ? proof.moe->e : 1);
    // Sibling ranges come from each tree's committed length rounded up to whole chunks: m * k
    // bytes for A, columns * k for B^T, and 4 bytes per entry across m * top_k entries for the
    // routing tree.
    const auto ranges_a = proof.a.proof.compute_sibling_ranges(padded(proof.m * k));
    const auto ranges_bt = proof.bt.proof.compute_sibling_ranges(padded(columns * k));
    std::vector<lumra_blake3::merkle::SiblingRange> ranges_routing;
    if (proof.moe) {
        ranges_routing = proof.moe->routing_proof.compute_sibling_ranges(
            leaves_for(4 * static_cast<std::uint64_t>(proof.m) * proof.moe->top_k) * kChunk);
    }
    std::vector<Hash> out;
    out.reserve(locations.size());
    for (const auto& loc : locations) {
        const MerkleProof* p = source_proof(proof, loc.source);
        if (!p) return platform::fail("ProofSource::Routing requested on a non-MoE PlainProof");
        // This point is reached only when p is non-null, so the routing ranges are used only for
        // MoE proofs, where they were filled.
        const auto& ranges = loc.source == ProofSource::A    ? ranges_a
                             : loc.source == ProofSource::Bt ? ranges_bt
                                                             : ranges_routing;
        const auto match = std::find_if(ranges.begin(), ranges.end(),
                                        [&](const auto& r) { return r.start == loc.start && r.end == loc.end; });
        if (match != ranges.end()) {
            out.push_back(match->cv);
            continue;
        }
        platform::log::logger("holvex::ffi::plain_proof")->warn("CV not in proof, computing recursively");
        auto cv = p->compute_cv(loc.start, loc.end, ranges, job_key);
        if (!cv) return std::unexpected(cv.error().with_context("Failed to compute CV"));
        out.push_back(*cv);
    }
    return out;
}

// Collects the 64-byte routing blocks the program needs. params must be the statement built from
// this same proof: its row pattern plus t_rows rebuilds the inner routing positions, whose count
// must equal the number of opened A rows. Each block index b is read at byte 64 * b of the routing
// array.
Result<std::vector<Strip>> extract_routing_strips(const PlainProof& proof, const PublicProofParams& params) {
    if (!proof.moe) return platform::fail("PlainProof has no MoE data; cannot extract routing strips");
    if (!params.moe) return platform::fail("PublicProofParams has no MoE data; cannot extract routing strips");
    std::vector<std::uint32_t> rows = params.mining_config.rows_pattern.to_list();
    for (auto& r : rows) r += params.t_rows;
    if (rows.size() != proof.a.row_indices.size()) {
        return ensure_eq_failed("inner A indices and outer row count must match", rows.size(),
                                proof.a.row_indices.size());
    }
    const std::uint32_t base = routing_base(*proof.moe);
    const auto blocks = circuit::chip::blake3::program::routing_blake_hotspot_rows(base, rows);
    std::vector<Strip> strips;
    strips.reserve(blocks.size());
    for (std::uint32_t b : blocks) {
        // Widened before multiplying so that 64 * b cannot wrap.
        const std::uint64_t start = 64 * static_cast<std::uint64_t>(b);
        auto bytes = proof.moe->routing_proof.extract_bytes(start, 64);
        if (!bytes) {
            return std::unexpected(bytes.error().with_context(fmt::format("routing strip: extract 64 bytes at row_start={}", start)));
        }
        strips.push_back(std::move(*bytes));
    }
    return strips;
}

// Checks that the opened tokens are the ones the routing table assigns to the expert. The routing
// root recomputed under job_key must equal the stored root. Then each inner row's entry is
// compared, by position, with the matching outer A index.
platform::Status verify_moe_routing(const MoEProofParams& moe, std::span<const std::size_t> outer_indices,
                                    const Hash& job_key) {
    // Bounds expert_idx so that routing_base below reads a valid offset.
    if (moe.expert_idx > moe.routing_end_offsets.size()) {
        return api::check_messages::condition_failed("(moe.expert_idx as usize) <= moe.routing_end_offsets.len()");
    }
    const auto root = moe.routing_proof.compute_root(job_key);
    if (!root) return platform::fail("routing Merkle proof has no leaves");
    if (*root != moe.routing_proof.root) {
        return ensure_eq_failed("routing Merkle membership proof failed: computed root does not match hash_routing",
                                *root, moe.routing_proof.root);
    }
    const std::uint64_t base = routing_base(moe);
    for (std::size_t i = 0; i < moe.inner_a_rows.size(); ++i) {
        const std::size_t inner = moe.inner_a_rows[i];
        // Entries are 4-byte u32 values, so entry j of the flat array starts at byte 4 * j.
        const std::uint64_t offset = 4 * (base + inner);  // inner fits u32 (checked while parsing)
        auto bytes = moe.routing_proof.extract_bytes(offset, 4);
        if (!bytes) {
            return std::unexpected(bytes.error().with_context(
                fmt::format("failed to extract routing entry at inner_idx={} (byte_offset={})", inner, offset)));
        }
        // Little-endian assembly: bytes 07 01 00 00 give 263.
        const std::uint32_t entry = std::uint32_t{(*bytes)[0]} | std::uint32_t{(*bytes)[1]} << 8 |
                                    std::uint32_t{(*bytes)[2]} << 16 | std::uint32_t{(*bytes)[3]} << 24;
        if (i >= outer_indices.size() || entry != outer_indices[i]) {
            // A missing outer index is reported as 0 in the mismatch message.
            const std::size_t outer = i < outer_indices.size() ? outer_indices[i] : 0;
            return ensure_eq_failed(fmt::format("routing mismatch: routing[{}][{}] = {} but outer_indices[{}] = {}",
                                                moe.expert_idx, inner, entry, i, outer),
                                    entry, outer);
        }
    }
    return {};
}

// Steps run in a fixed order, so each one relies only on earlier checks. The order is: widths,
// leaf counts, index ranges and MoE bounds, tile patterns, the statement, compile preconditions
// and strip coverage, compilation, witness extraction, root recomputation, and last the routing
// check.
Result<std::pair<PublicProofParams, PrivateProofParams>> PlainProof::parse_proof(
    const PlainProof& proof, const api::proof::IncompleteBlockHeader& header, bool salted) {
    const auto& moe = proof.moe;
    // 1. Wire widths.
    if (proof.m > kU32Max) return platform::fail("m exceeds u32");
    if (proof.n > kU32Max) return platform::fail("n exceeds u32");
    if (proof.k > kU32Max) return platform::fail("k exceeds u32");
    if (proof.noise_rank > kU16Max) return platform::fail("noise_rank exceeds u16");
    if (moe && moe->e > kU16Max) return platform::fail("e exceeds u16");
    if (moe && moe->top_k > kU16Max) return platform::fail("top_k exceeds u16");
    const std::size_t m = proof.m, n = proof.n, k = proof.k;

    // 2-4. Every Merkle tree declares as many leaves as its data needs.
    const std::uint64_t a_len = TRY(declared_len({m, k}));
    if (proof.a.proof.total_leaves != leaves_for(a_len)) {
        const std::uint64_t declared = proof.a.proof.total_leaves;
        return ensure_eq_failed(fmt::format("A Merkle tree declares {} leaves but m={} k={} imply {}", declared, m, k,
                                            leaves_for(a_len)),
                                declared, leaves_for(a_len));
    }
    // For MoE, B^T stacks every expert's columns, n per expert.
    const std::uint64_t columns = n * (moe ? moe->e : 1);  // both below 2^32 and 2^16
    const std::uint64_t bt_len = TRY(declared_len({columns, k}));
    if (proof.bt.proof.total_leaves != leaves_for(bt_len)) {
        const std::uint64_t declared = proof.bt.proof.total_leaves;
        return ensure_eq_failed(
            fmt::format("B^T Merkle tree declares {} leaves but n={} k={} (total columns {}) imply {}", declared, n, k,
                        columns, leaves_for(bt_len)),
            declared, leaves_for(bt_len));
    }
    if (moe) {
        // The routing array holds m * top_k u32 entries of 4 bytes each.
        const std::uint64_t routing_len = TRY(declared_len({m, moe->top_k, 4}));
        const std::uint64_t declared = moe->routing_proof.total_leaves;
        if (declared != leaves_for(routing_len)) {
            return ensure_eq_failed(fmt::format("routing Merkle tree declares {} leaves but m={} top_k={} imply {}",
                                                declared, m, moe->top_k, leaves_for(routing_len)),
                                    declared, leaves_for(routing_len));
        }
    }

    // 5. Opened rows of A lie inside A.
    for (std::size_t r : proof.a.row_indices) {
        // Every A row must lie below m, which the r * k offsets used for strips rely on.
        if (r >= m) return platform::failf("routing entry {} out of range for t={}", r, m);
    }
    // 6. Index conversions.
    auto [a_list, b_list] = TRY(proof.moe_inner_indices());

    // 7. The expert's block of B^T and its routing entries.
    std::uint32_t off = 0;
    std::vector<std::uint32_t> inner_rows;
    if (moe) {
        // Together, these two checks give expert_idx < routing_end_offsets.size(), the bound that
        // routing_base needs.
        if (moe->expert_idx >= moe->e) return api::check_messages::condition_failed("(moe.expert_idx as usize) < moe.e");
        if (moe->e != moe->routing_end_offsets.size()) {
            return api::check_messages::condition_failed("moe.e == moe.routing_end_offsets.len()");
        }
        // The expert's columns occupy [expert_idx * n, expert_idx * n + n) of B^T; for example, n
        // = 64 and expert 3 give [192, 256).
        const std::uint64_t expert_off = static_cast<std::uint64_t>(moe->expert_idx) * n;
        for (std::size_t r : proof.bt.row_indices) {
            if (r < expert_off || r >= expert_off + n) {
                return platform::failf("B column index {} out of range for expert {} (expected [{}, {}))", r,
                                       moe->expert_idx, expert_off, expert_off + n);
            }
        }
        // A tile may cover all n columns of the expert: the limit is n itself.
        if (proof.bt.row_indices.size() > n) {
            return platform::failf("B^T row indices length {} is not less than n_e {}", proof.bt.row_indices.size(), n);
        }
        for (std::size_t r : moe->inner_a_rows) {
            if (r > kU32Max) return platform::fail("MoE inner A row index exceeds u32");
            inner_rows.push_back(static_cast<std::uint32_t>(r));
        }
        if (expert_off > kU32Max) return platform::fail("expert weight column offset exceeds u32");
        off = static_cast<std::uint32_t>(expert_off);
        // Rebases each column into the expert's own block: column 200 with offset 192 becomes 8.
        for (auto& r : b_list) {
            if (r < off) return platform::fail("B row index below expert offset");
            r -= off;
        }
        if (moe->e > kMaxExperts) return platform::failf("number of experts {} exceeds maximum {}", moe->e, kMaxExperts);
    }

    // 8. The opened rows form periodic tiles.
    const auto [rows_pattern, t_rows] = TRY(list_to_pattern(moe ? inner_rows : a_list));
    const auto [cols_pattern, t_cols] = TRY(list_to_pattern(b_list));

    // 9. The statement.
    PublicProofParams params;
    params.header = header;
    params.salted = salted;
    params.mining_config.common_dim = static_cast<std::uint32_t>(k);
    params.mining_config.rank = static_cast<std::uint16_t>(proof.noise_rank);
    params.mining_config.mma_type = api::proof::MMAType::Int7xInt7ToInt32;
    params.mining_config.rows_pattern = rows_pattern;
    params.mining_config.cols_pattern = cols_pattern;
    if (moe) {
        params.mining_config.moe = api::proof::MoEConfig{static_cast<std::uint16_t>(moe->e),
                                                          static_cast<std::uint16_t>(moe->top_k)};
    }
    params.hash_a = proof.a.root();
    params.hash_b = proof.bt.root();
    params.hash_jackpot.fill(0xff);  // placeholder: the prover and the verifier compute it
    params.m = static_cast<std::uint32_t>(m);
    params.n = static_cast<std::uint32_t>(n);
    params.t_rows = t_rows;
    params.t_cols = t_cols;
    if (moe) {
        // The outer token indices (a_list) go into the statement together with the routing offsets
        // and root.
        params.moe = api::proof::MoEParams{moe->expert_idx, moe->routing_end_offsets, moe->routing_proof.root, a_list};
    }

    // What compiling the statement relies on, checked here so that no plain
    // proof can reach an internal failure of the compiler.
    if (proof.noise_rank == 0) return platform::fail("noise_rank must be at least 1");
    // k_r is the largest multiple of noise_rank that does not exceed k; for example, k = 100 and
    // rank 8 give 96.
    const std::size_t k_r = k - k % proof.noise_rank;
    if (k_r == 0) {
        return platform::failf("k={} must be at least noise_rank={}: no position of the common dimension is opened", k,
                               proof.noise_rank);
    }
    if (!moe) {
        // A dense job gets no per-expert range check, so the B^T indices are bounded by n here.
        for (std::size_t r : proof.bt.row_indices) {
            if (r >= n) return platform::failf("B^T row index {} out of range for n={}", r, n);
        }
    } else {
        // The factors are below 2^32 and 2^16, so the product fits in 64 bits before the u32
        // check. Each base + inner must fall inside the entries, so that verify_moe_routing reads
        // only bytes the routing tree covers.
        const std::uint64_t entries = static_cast<std::uint64_t>(m) * moe->top_k;
        if (entries > kU32Max) return platform::fail("m * top_k overflows u32");
        const std::uint64_t base = routing_base(*moe);
        for (std::uint32_t inner : inner_rows) {
            if (base + inner >= entries) {
                return platform::failf(
                    "routing index {} (expert offset {} + inner {}) falls outside the routing entries ({})",
                    base + inner, base, inner, entries);
            }
        }
    }

    // Coverage is checked on chunk indices only; the bytes themselves are read after compiling.
    TRY(strips_covered(proof.a.row_indices, proof.a, k, k_r));
    TRY(strips_covered(proof.bt.row_indices, proof.bt, k, k_r));

    // 10-11. Compile the statement.
    const auto compiled = params.compile();
    const auto& program = compiled.program;

    // 12-17. The private witness.
    PrivateProofParams priv;
    if (moe) {
        // This needs the finished statement, because the routing rows are rebuilt from params' row
        // pattern and t_rows.
        priv.s_routing = TRY(extract_routing_strips(proof, params));
        if (priv.s_routing.size() != program.num_routing_strips) {
            return ensure_eq_failed("MoE s_routing strips must match num_routing_strips", priv.s_routing.size(),
                                    program.num_routing_strips);
        }
    }
    priv.s_a = TRY(extract_strips(proof.a.row_indices, proof.a, k, k_r));
    priv.s_b = TRY(extract_strips(proof.bt.row_indices, proof.bt, k, k_r));
    priv.external_msgs = TRY(proof.extract_external_messages(program.aux_msg_locations));
    // The key is derived from the filled statement, so header and salted both feed the key used
    // for chaining values, root recomputation and the routing check.
    const Hash job_key = params.job_key();
    priv.external_cvs = TRY(compute_external_cvs(program.aux_cv_locations, proof, k, job_key));

    // 18-19. The opened rows reproduce the Merkle roots.
    std::optional<Hash> expected_routing;
    if (moe) expected_routing = moe->routing_proof.root;
    // Evaluates the program over the witness to recompute the A and B^T roots; the routing root,
    // when present, is passed along as the expected value.
    const auto [hash_a, hash_b] = TRY(program.evaluate_blake(job_key, priv.witness(), expected_routing));
    if (hash_a != proof.a.root()) {
        return ensure_eq_failed(fmt::format("Hash A mismatch, job_key={}", api::check_messages::debug_form(job_key)),
                                hash_a, proof.a.root());
    }
    if (hash_b != proof.bt.root()) {
        return ensure_eq_failed(fmt::format("Hash B mismatch, job_key={}", api::check_messages::debug_form(job_key)),
                                hash_b, proof.bt.root());
    }
    // 20. The opened tokens are the ones routed to the expert.
    if (moe) TRY(verify_moe_routing(*moe, proof.a.row_indices, job_key));
    return std::pair{std::move(params), std::move(priv)};
}

}  // namespace holvex::ffi::plain_proof
