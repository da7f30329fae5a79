// Parsing a version-1 plain proof.
//
// The statement is built from the opened row lists (list_to_pattern) and the
// proof's sizes reduced to their statement widths; it must pass the
// version-1 sanity check before anything is compiled, extracted or
// allocated from it. That check bounds rank, k, the tile and the worker
// input and places every hot row inside its matrix, which is exactly what
// the program compiler, the strip extraction and the evaluation rely on.
// The Merkle data itself is addressed with the proof's full 64-bit sizes,
// and those products are checked for overflow.
#include "holvex/v1/api/plain_proof.hpp"

#include <algorithm>

#include "holvex/api/check_messages.hpp"
#include "holvex/ffi/plain_proof_parse.hpp"
#include "holvex/v1/api/sanity_checks.hpp"
#include "lumra_blake3/common.hpp"
#include "platform/log.hpp"

namespace holvex::v1::api::plain_proof {

namespace {

using holvex::api::check_messages::debug_form;
using holvex::api::check_messages::ensure_eq_failed;
using lumra_blake3::merkle::MerkleProof;
using lumra_blake3::merkle::SiblingRange;
using platform::Result;

constexpr std::uint64_t kChunk = lumra_blake3::CHUNK_LEN;

// rows * k rounded up to whole chunks, or an error when it leaves 64 bits.
Result<std::uint64_t> padded_matrix_len(const char* name, std::uint64_t rows, std::uint64_t k) {
    std::uint64_t bytes;
    // Fails when rows * k leaves 64 bits, or when adding kChunk - 1 for rounding would.
    if (__builtin_mul_overflow(rows, k, &bytes) || bytes > UINT64_MAX - (kChunk - 1)) {
        return platform::failf("Matrix {} size overflows: rows={} k={}", name, rows, k);
    }
    // Rounds up: rows * k of one chunk plus one byte becomes two chunks, and an exact multiple
    // stays unchanged; the check above keeps the add in range.
    return (bytes + kChunk - 1) / kChunk * kChunk;
}

// Each index is narrowed to its low 32 bits, the width list_to_pattern takes; the output keeps the
// input order.
std::vector<std::uint32_t> low_32_bits(std::span<const std::size_t> indices) {
    std::vector<std::uint32_t> out;
    out.reserve(indices.size());
    for (const std::size_t i : indices) out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

// The low bit of the matrix tag picks the proof: even means A, odd means B^T, and both location
// readers below use this rule.
const MerkleProof& proof_of(const PlainProof& plain_proof, std::uint8_t matrix) {
    return (matrix & 1) == 0 ? plain_proof.a.proof : plain_proof.bt.proof;
}

// Steps 1 to 3: the statement, with the placeholder jackpot hash.
Result<proof::PublicProofParams> statement_of(const proof::IncompleteBlockHeader& header, const PlainProof& plain_proof) {
    // A's opened row indices give the rows pattern and t_rows, B^T's give the columns pattern and
    // t_cols; an A error is reported before B^T is parsed.
    const auto [rows_pattern, t_rows] =
        TRY(holvex::ffi::plain_proof::list_to_pattern(low_32_bits(plain_proof.a.row_indices)));
    const auto [cols_pattern, t_cols] =
        TRY(holvex::ffi::plain_proof::list_to_pattern(low_32_bits(plain_proof.bt.row_indices)));

    proof::PublicProofParams statement;
    // The committed roots of the two Merkle proofs become hash_a and hash_b; the evaluation
    // further down recomputes them from the witness.
    statement.hash_a = plain_proof.a.root();
    statement.hash_b = plain_proof.bt.root();
    statement.hash_jackpot.fill(0xFF);
    statement.header = header;
    // The casts keep the low bits of each 64-bit size, and the sanity check then judges these
    // narrowed values.
    statement.m = static_cast<std::uint32_t>(plain_proof.m);
    statement.n = static_cast<std::uint32_t>(plain_proof.n);
    statement.t_rows = t_rows;
    statement.t_cols = t_cols;
    statement.mining_config = proof::MiningConfiguration{
        .common_dim = static_cast<std::uint32_t>(plain_proof.k),
        .rank = static_cast<std::uint16_t>(plain_proof.noise_rank),
        .mma_type = proof::MMAType::Int7xInt7ToInt32,
        .rows_pattern = rows_pattern,
        .cols_pattern = cols_pattern,
        .reserved = {},
    };
    return statement;
}

Result<void> check_root(const char* side, const proof::Bytes32& computed, const proof::Bytes32& root,
                        const proof::Bytes32& job_key) {
    // Equal roots succeed; otherwise the error carries both values and the job key in debug form.
    if (computed == root) return {};
    return ensure_eq_failed(fmt::format("Hash {} mismatch, job_key={}", side, debug_form(job_key)), computed, root);
}

}  // namespace

Result<std::vector<std::array<std::uint8_t, 64>>> extract_external_messages(
    std::span<const proof::AuxiliaryMsgLocation> locations, const PlainProof& plain_proof) {
    std::vector<std::array<std::uint8_t, 64>> out;
    out.reserve(locations.size());
    for (const auto& location : locations) {
        // extract_bytes is asked for exactly 64 bytes, which copy_n then moves into the block; the
        // output order follows the locations.
        const auto bytes = TRY(proof_of(plain_proof, location.matrix).extract_bytes(location.start, 64));
        std::array<std::uint8_t, 64> block;
        std::copy_n(bytes.begin(), block.size(), block.begin());
        out.push_back(block);
    }
    return out;
}

Result<std::vector<std::array<std::uint8_t, 32>>> compute_external_cvs(std::span<const proof::AuxiliaryCvLocation> locations,
                                                                      const PlainProof& plain_proof, std::uint64_t a_len,
                                                                      std::uint64_t bt_len, const proof::Bytes32& key) {
    // Sibling ranges are derived once per matrix from its padded length and shared by every
    // location and by compute_cv.
    const std::vector<SiblingRange> ranges_a = plain_proof.a.proof.compute_sibling_ranges(a_len);
    const std::vector<SiblingRange> ranges_bt = plain_proof.bt.proof.compute_sibling_ranges(bt_len);
    std::vector<std::array<std::uint8_t, 32>> out;
    out.reserve(locations.size());
    for (const auto& location : locations) {
        const bool is_a = (location.matrix & 1) == 0;
        const auto& ranges = is_a ? ranges_a : ranges_bt;
        // A sibling counts only when both its start and its end equal the location's; a range that
        // merely contains it falls through to recomputation.
        const auto match = std::find_if(ranges.begin(), ranges.end(), [&](const SiblingRange& r) {
            return r.start == location.start && r.end == location.end;
        });
        if (match != ranges.end()) {
            out.push_back(match->cv);
            continue;
        }
        platform::log::logger("holvex::v1::api::plain_proof")->warn("CV not in proof, computing recursively");
        auto cv = proof_of(plain_proof, location.matrix).compute_cv(location.start, location.end, ranges, key);
        // The error is wrapped with the "Failed to compute CV" context before it is returned.
        if (!cv) return std::unexpected(cv.error().with_context("Failed to compute CV"));
        out.push_back(*cv);
    }
    return out;
}

Result<ParsedPlainProof> parse_plain_proof_compiled(const proof::IncompleteBlockHeader& header,
                                                    const PlainProof& plain_proof) {
    proof::PublicProofParams statement = TRY(statement_of(header, plain_proof));
    // The shape check comes before anything is compiled or extracted.
    TRY(sanity_checks::public_params_sanity_check(statement));
    // Both lengths are checked before compiling, so an overflow is reported ahead of any
    // extraction.
    const std::uint64_t a_len = TRY(padded_matrix_len("A", plain_proof.m, plain_proof.k));
    const std::uint64_t bt_len = TRY(padded_matrix_len("B^T", plain_proof.n, plain_proof.k));

    proof_utils::CompiledStatement compiled = statement.compile();
    // Strips are extracted with both the proof's k and the statement's rounded common dimension.
    const std::uint64_t rounded_k = statement.mining_config.rounded_common_dim();

    // private_params is filled in the documented error order: A strips, B^T strips, messages, then
    // chaining values.
    proof::PrivateProofParams private_params;
    private_params.s_a = TRY(holvex::ffi::plain_proof::extract_strips(plain_proof.a.row_indices, plain_proof.a,
                                                                      plain_proof.k, rounded_k));
    private_params.s_b = TRY(holvex::ffi::plain_proof::extract_strips(plain_proof.bt.row_indices, plain_proof.bt,
                                                                      plain_proof.k, rounded_k));
    private_params.external_msgs = TRY(extract_external_messages(compiled.msg_locations, plain_proof));
    // The statement's job key keys the recursive CV computation and appears in the mismatch
    // messages.
    const proof::Bytes32 key = statement.job_key();
    private_params.external_cvs = TRY(compute_external_cvs(compiled.cv_locations, plain_proof, a_len, bt_len, key));

    const auto& program = compiled.compiled.program;
    // The compiled program is evaluated on the private witness; A's root is compared first, so a B
    // mismatch is reported only when A matches.
    const auto [computed_a, computed_b] = TRY(program.evaluate_blake(compiled.compiled.job_key, private_params.witness()));
    TRY(check_root("A", computed_a, plain_proof.a.root(), key));
    TRY(check_root("B", computed_b, plain_proof.bt.root(), key));

    // The location lists are dropped; only the compiled record is kept, moved along with the
    // statement and the private data.
    return ParsedPlainProof{std::move(statement), std::move(private_params), std::move(compiled.compiled)};
}

Result<std::pair<proof::PublicProofParams, proof::PrivateProofParams>> parse_plain_proof(
    const proof::IncompleteBlockHeader& header, const PlainProof& plain_proof) {
    // Runs the full parse and discards the compiled record.
    ParsedPlainProof parsed = TRY(parse_plain_proof_compiled(header, plain_proof));
    return std::pair{std::move(parsed.statement), std::move(parsed.private_params)};
}

}  // namespace holvex::v1::api::plain_proof
