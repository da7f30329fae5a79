// Version-1 plain-proof parsing: the statement, the private data, the checks
// against the committed roots, and a table of hostile plain proofs that
// must all end in an error value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "holvex/api/check_messages.hpp"
#include "holvex/ffi/plain_proof_parse.hpp"
#include "holvex/v1/api/plain_proof.hpp"
#include "holvex/v1/api/tests/fixtures.hpp"

namespace holvex::v1::api::plain_proof {
namespace {

namespace fx = proof::testing_fixtures;
using holvex::api::check_messages::debug_form;
using proof::PeriodicPattern;

// k = 1024, rank 64, h = 4, w = 8; A is 64 x 1024, B^T 48 x 1024.
fx::Job job() { return fx::random_job(fx::config(1024, 64, 4, 8), 64, 48, 21); }

// Gives "<ok>" for a success and otherwise only the outermost message, without its cause chain, so
// every expectation below matches the top-level text alone.
std::string error_of(const auto& r) { return r ? "<ok>" : r.error().message(); }

// list_to_pattern splits a sorted index list into a pattern that starts at 0 plus its first index
// as the offset, and then requires that offset to be valid for the pattern.
TEST(V1ListToPatternTest, Examples) {
    using holvex::ffi::plain_proof::list_to_pattern;
    // 2, 3, 6, 7 minus the offset 2 is 0, 1, 4, 5: two runs of length 2 at stride 4 that repeat
    // with period 8, and offset 2 is accepted.
    const auto ok = list_to_pattern(std::vector<std::uint32_t>{2, 3, 6, 7});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->first.shape, (PeriodicPattern::Shape{{{1, 2}, {4, 2}, {8, 1}}}));
    EXPECT_EQ(ok->second, 2u);
    // 5, 6, 9, 10 gives the same shape at offset 5, and 5 mod 8 is neither 0 nor 2, the only
    // residues the records test accepts for this shape.
    EXPECT_EQ(error_of(list_to_pattern(std::vector<std::uint32_t>{5, 6, 9, 10})),
              "pattern parsing error: offset 5 is not valid for pattern");
    EXPECT_EQ(error_of(list_to_pattern(std::vector<std::uint32_t>{})), "pattern parsing error: Empty indices");
    EXPECT_EQ(error_of(list_to_pattern(std::vector<std::uint32_t>{3, 3})),
              "pattern parsing error: Indices not strictly increasing");
    // The empty and repeated lists put their reason into the message. The non-periodic list keeps
    // the bare prefix as its message and carries the reason as a separate cause.
    const auto not_periodic = list_to_pattern(std::vector<std::uint32_t>{0, 1, 3});
    ASSERT_FALSE(not_periodic);
    EXPECT_EQ(not_periodic.error().message(), "pattern parsing error");
    ASSERT_NE(not_periodic.error().cause(), nullptr);
    EXPECT_EQ(not_periodic.error().cause()->message(), "Pattern is not periodic");
}

// Opens rows 8..11 of A and rows 16..23 of B^T, so the tile's placement is the first opened index
// of each list.
TEST(V1ParsePlainProofTest, HonestProof) {
    const fx::Job j = job();
    const auto rows = fx::range(8, 4), cols = fx::range(16, 8);
    const auto plain = fx::plain_proof(j, rows, cols);
    const auto parsed = parse_plain_proof(j.header, plain);
    ASSERT_TRUE(parsed) << parsed.error().full_chain();
    const auto& [statement, private_params] = *parsed;

    // The plain proof carries no jackpot hash, so the parsed statement holds all 0xFF bytes in its
    // place.
    proof::Bytes32 placeholder;
    placeholder.fill(0xFF);
    EXPECT_EQ(statement.hash_jackpot, placeholder);
    // The committed hashes are the roots the openings claim, which parsing has already compared
    // with the roots recomputed from the opened chunks.
    EXPECT_EQ(statement.hash_a, plain.a.root());
    EXPECT_EQ(statement.hash_b, plain.bt.root());
    EXPECT_EQ(statement.m, 64u);
    EXPECT_EQ(statement.n, 48u);
    EXPECT_EQ(statement.t_rows, 8u);
    EXPECT_EQ(statement.t_cols, 16u);
    EXPECT_EQ(statement.mining_config, j.config);
    EXPECT_EQ(statement.header, j.header);

    // There is one strip per tile row of A (h = 4) and one per tile column of B^T (w = 8).
    ASSERT_EQ(private_params.s_a.size(), 4u);
    ASSERT_EQ(private_params.s_b.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) {
        // With k = 1024 each strip is a whole row: strip i starts at byte (8 + i) * 1024 of A, so
        // strip 0 starts at byte 8192.
        EXPECT_TRUE(std::equal(private_params.s_a[i].begin(), private_params.s_a[i].end(), j.a.begin() + (8 + i) * 1024));
    }
    EXPECT_TRUE(statement.sanity_check_private_params(private_params));

    // The compiled form travels with the parsed proof.
    const auto compiled = parse_plain_proof_compiled(j.header, plain);
    // The compiled record uses the job's own key, and its hot columns are t_cols = 16 plus each
    // index 0..7 of the column pattern.
    EXPECT_EQ(compiled->compiled.job_key, j.job_key());
    EXPECT_EQ(compiled->compiled.hot_cols, (std::vector<std::uint64_t>{16, 17, 18, 19, 20, 21, 22, 23}));
}

TEST(V1ParsePlainProofTest, RootMismatchesNameTheJobKey) {
    const fx::Job j = job();
    auto plain = fx::plain_proof(j, fx::range(0, 4), fx::range(0, 8));
    // Taken before tampering, while the claimed root still equals the one the parser recomputes.
    // It becomes the left side of the expected message, and the tampered claim becomes the right.
    auto computed_a = plain.a.root();
    plain.a.proof.root[0] ^= 1;
    plain.bt.proof.root[0] ^= 1;  // B differs too: A is compared first
    // The job key does not depend on the roots.
    const std::string expected = fmt::format("ensure_eq failed: Hash A mismatch, job_key={} || left = {}, right = {}",
                                             debug_form(j.job_key()), debug_form(computed_a),
                                             debug_form(plain.a.root()));
    EXPECT_EQ(error_of(parse_plain_proof(j.header, plain)), expected);

    // With the A root restored, the first failure moves to B, whose message also begins with the
    // job key.
    plain.a.proof.root = computed_a;
    EXPECT_TRUE(error_of(parse_plain_proof(j.header, plain)).starts_with("ensure_eq failed: Hash B mismatch, job_key=["));
}

TEST(V1PrivateParamsTest, CheckAndDummyFilling) {
    const fx::Job j = job();
    const auto plain = fx::plain_proof(j, fx::range(4, 4), fx::range(8, 8));
    auto [statement, private_params] = *parse_plain_proof(j.header, plain);
    // The honest count of external messages, from which the expected length mismatch is built.
    const std::size_t msgs = private_params.external_msgs.size();

    auto extra = private_params;
    // With one extra default message, the error gives the expected and found counts, and ensure_eq
    // then repeats them as left and right.
    extra.external_msgs.emplace_back();
    EXPECT_EQ(error_of(statement.sanity_check_private_params(extra)),
              fmt::format("ensure_eq failed: external_msgs length mismatch expected={}, found={} || left = {}, right = {}",
                          msgs, msgs + 1, msgs, msgs + 1));
    auto fewer_cvs = private_params;
    fewer_cvs.external_cvs.pop_back();
    EXPECT_TRUE(error_of(statement.sanity_check_private_params(fewer_cvs)).starts_with("ensure_eq failed: external_cvs length mismatch"));
    auto changed = private_params;
    // Flipping one bit of strip 3 of B changes the hash recomputed from the strips, so it no
    // longer equals hash_b.
    changed.s_b[3][5] ^= 1;
    EXPECT_TRUE(error_of(statement.sanity_check_private_params(changed)).starts_with("ensure_eq failed: hash_b mismatch || left = ["));

    // Strips only: the statement takes the hashes that the zero external inputs give.
    proof::PrivateProofParams strips_only{private_params.s_a, private_params.s_b, {}, {}};
    auto dummy_statement = statement;
    // fill_dummy_merkle_proof needs a mutable statement. It supplies as many external messages as
    // the honest data has, all-zero chaining values and rewritten statement hashes, so hash_a
    // changes and the pair then passes the check.
    const auto dummy = dummy_statement.fill_dummy_merkle_proof(strips_only);
    ASSERT_TRUE(dummy);
    EXPECT_EQ(dummy->external_msgs.size(), msgs);
    EXPECT_TRUE(std::all_of(dummy->external_cvs.begin(), dummy->external_cvs.end(),
                            [](const auto& cv) { return cv == proof::Bytes32{}; }));
    EXPECT_NE(dummy_statement.hash_a, statement.hash_a);
    EXPECT_TRUE(dummy_statement.sanity_check_private_params(*dummy));
}

TEST(V1ParsePlainProofTest, ExternalChainingValues) {
    const fx::Job j = job();
    const auto plain = fx::plain_proof(j, fx::range(4, 4), fx::range(8, 8));
    // A reference tree over A, padded to whole chunks and keyed by the job key, supplies the
    // expected chaining values.
    const lumra_blake3::merkle::MerkleTree tree(lumra_blake3::merkle::pad_to_chunk_boundary(j.a), j.job_key());
    // Chunk 4 (row 4) is opened: its value must be computed from the chunk;
    // chunk 8 is no sibling of this proof: it cannot be computed.
    const std::vector<proof::AuxiliaryCvLocation> opened = {{4096, 5120, 0}};
    // 65536 and 49152 are the byte sizes of A (64 x 1024) and B^T (48 x 1024). The location
    // 4096..5120 is row 4, one of the opened rows 4..7.
    const auto computed = compute_external_cvs(opened, plain, 65536, 49152, j.job_key());
    ASSERT_TRUE(computed);
    EXPECT_EQ(computed->front(), tree.leaf_hashes()[4]);
    // Row 8 is neither opened nor covered by any sibling hash the proof holds, so no value can be
    // produced for it.
    const std::vector<proof::AuxiliaryCvLocation> missing = {{8192, 9216, 0}};
    const auto failed = compute_external_cvs(missing, plain, 65536, 49152, j.job_key());
    EXPECT_EQ(error_of(failed), "Failed to compute CV");
    // The first half of A is one sibling of the proof: taken as it stands.
    const std::vector<proof::AuxiliaryCvLocation> sibling = {{32768, 65536, 0}};
    const auto taken = compute_external_cvs(sibling, plain, 65536, 49152, j.job_key());
    ASSERT_TRUE(taken);
    // Layers of 64, 32, 16, 8, 4 and 2 nodes: node 1 of the last covers [32768, 65536).
    EXPECT_EQ(taken->front(), tree.layers()[5][1]);
}

// ---- hostile plain proofs ----

struct Hostile {
    // A case label, printed with any failed assertion.
    const char* what;
    // Edits a fresh copy of the honest proof.
    std::function<void(PlainProof&)> change;
    std::string expected;  // "" when any error will do
};

TEST(V1ParsePlainProofTest, HostileProofsGiveErrorValues) {
    const fx::Job j = job();
    // The tile is rows 8..11 and columns 16..23, and each case's expected numbers refer to it.
    const PlainProof honest = fx::plain_proof(j, fx::range(8, 4), fx::range(16, 8));
    // All 64 bits are set, and several cases build values just below it to probe overflow.
    constexpr std::uint64_t kTop = ~std::uint64_t{0};
    // The statement keeps narrower fields than the plain proof. A rank of 65536 becomes 0 in 16
    // bits and k = 2^63 becomes 0 in 32 bits, so both fail the rank and k rules. k = 2^32 + 1024
    // and row 2^32 + 8 narrow to values that pass every rule, so only strip extraction rejects
    // them. Rows near 2^64 show as 4294967292, the low 32 bits of 2^64 - 4, and m = 2^62 + 64
    // times k = 1024 exceeds 64 bits.
    const std::vector<Hostile> cases = {
        {"rank 0", [](auto& p) { p.noise_rank = 0; }, "Rank must be 2^5..2^10 || r=0"},
        {"rank 2^16 (0 in the statement)", [](auto& p) { p.noise_rank = 65536; }, "Rank must be 2^5..2^10 || r=0"},
        {"rank 3", [](auto& p) { p.noise_rank = 3; }, "Rank must be 2^5..2^10 || r=3"},
        {"rank above k", [](auto& p) { p.noise_rank = 1024; }, "k must be >= 16r || k=1024 r=1024"},
        {"k 0", [](auto& p) { p.k = 0; }, "k must be >= 16r || k=0 r=64"},
        {"k not a multiple of 64", [](auto& p) { p.k = 1100; }, "k must be divisible by 64 || k=1100"},
        {"k 2^63 (0 in the statement)", [](auto& p) { p.k = std::uint64_t{1} << 63; }, "k must be >= 16r || k=0 r=64"},
        {"k beyond u32 that truncates to a valid k", [](auto& p) { p.k = (std::uint64_t{1} << 32) + 1024; },
         "Failed to extract strip"},
        {"k near 2^64", [&](auto& p) { p.k = kTop - 1023; }, ""},
        {"m 0", [](auto& p) { p.m = 0; }, "t_rows=8 + pattern max=3 must be < m=0"},
        {"m beyond the statement width, m k overflows",
         [](auto& p) { p.m = (std::uint64_t{1} << 62) + 64; }, "Matrix A size overflows: rows=4611686018427387968 k=1024"},
        {"n k overflows", [](auto& p) { p.n = kTop - (kTop >> 32) + 48; }, ""},
        {"empty A rows", [](auto& p) { p.a.row_indices.clear(); }, "pattern parsing error: Empty indices"},
        {"empty B rows", [](auto& p) { p.bt.row_indices.clear(); }, "pattern parsing error: Empty indices"},
        {"repeated row", [](auto& p) { p.a.row_indices = {8, 8, 9, 10}; },
         "pattern parsing error: Indices not strictly increasing"},
        {"non-periodic rows", [](auto& p) { p.a.row_indices = {8, 9, 11, 12}; }, "pattern parsing error"},
        {"rows beyond m", [](auto& p) { p.a.row_indices = fx::range(64, 4); }, "t_rows=64 + pattern max=3 must be < m=64"},
        {"rows near 2^64", [&](auto& p) { p.a.row_indices = {kTop - 3, kTop - 2, kTop - 1, kTop}; },
         "t_rows=4294967292 + pattern max=3 must be < m=64"},
        {"rows at 2^32 + 8 (8 in the statement)", [](auto& p) { p.a.row_indices = fx::range((std::size_t{1} << 32) + 8, 4); },
         "Failed to extract strip"},
        {"columns beyond n", [](auto& p) { p.bt.row_indices = fx::range(48, 8); },
         "t_cols=48 + pattern max=7 must be < n=48"},
        {"odd tile height", [](auto& p) { p.a.row_indices = fx::range(9, 3); },
         "Inner hash tile dimensions must be divisible by 2 || h=3 w=8"},
        {"tile too small", [](auto& p) { p.a.row_indices = fx::range(8, 2); }, "Inner hash size must be >= 32 || h=2 w=8"},
        {"no opened chunks", [](auto& p) { p.a.proof.leaf_data.clear(); }, "Failed to extract strip"},
        {"leaf index relabelled", [](auto& p) { p.a.proof.leaf_indices[0] = 0; }, "Failed to extract strip"},
        {"leaf index near 2^64", [&](auto& p) { p.bt.proof.leaf_indices[0] = kTop; }, "Failed to extract strip"},
        {"one chunk missing", [](auto& p) {
             // The index and the data are removed together, so the two lists keep the same length
             // and only the missing chunk is at fault.
             p.a.proof.leaf_data.pop_back();
             p.a.proof.leaf_indices.pop_back();
         }, "Failed to extract strip"},
        {"chunk opened twice", [](auto& p) {
             // Adds a second, empty chunk under the first index, which opens that leaf twice.
             p.a.proof.leaf_data.push_back({});
             p.a.proof.leaf_indices.push_back(p.a.proof.leaf_indices[0]);
         }, "Failed to extract strip"},
        {"no siblings", [](auto& p) { p.a.proof.siblings.clear(); }, "Failed to compute CV"},
        {"siblings swapped", [](auto& p) { std::swap(p.bt.proof.siblings[0], p.bt.proof.siblings[1]); },
         "ensure_eq failed: Hash B mismatch"},
        {"sibling changed", [](auto& p) { p.a.proof.siblings[0][0] ^= 1; }, "ensure_eq failed: Hash A mismatch"},
        {"opened byte changed", [](auto& p) { p.bt.proof.leaf_data[0][5] ^= 1; }, "ensure_eq failed: Hash B mismatch"},
    };
    for (const auto& c : cases) {
        // Every case starts from the untouched honest proof.
        PlainProof p = honest;
        c.change(p);
        // Preset to a failure so that the assignment inside ASSERT_NO_THROW has a value to
        // replace.
        platform::Result<std::pair<proof::PublicProofParams, proof::PrivateProofParams>> r = platform::fail("not run");
        // A thrown exception fails here, because hostile input must come back as an error value.
        ASSERT_NO_THROW(r = parse_plain_proof(j.header, p)) << c.what;
        ASSERT_FALSE(r) << c.what;
        // The expected text is only a prefix, so an empty expectation matches any message. The
        // full cause chain is printed on a mismatch.
        EXPECT_TRUE(r.error().message().starts_with(c.expected)) << c.what << ": " << r.error().full_chain();
    }
}

}  // namespace
}  // namespace holvex::v1::api::plain_proof
