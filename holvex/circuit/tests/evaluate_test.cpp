// Native evaluation of compiled programs: the outputs are the BLAKE3 library's
// keyed hashes of the zero-padded committed bytes, and every error path.
#include <gtest/gtest.h>

#include <blake3.h>

#include <random>

#include "holvex/circuit/chip/blake3/program.hpp"
#include "program_layouts.hpp"
#include "lumra_blake3/merkle_tree.hpp"
#include "platform/panic.hpp"
#include "reference_blake3.hpp"

namespace evaluate_test {
namespace {

using namespace holvex::circuit::chip::blake3::program;
namespace ref = reference_blake3;

// Returns exactly n bytes with no padding; callers pad separately.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// Zero-pads to the next multiple of 1024. For example, 7 * 1088 = 7616 bytes become 8192.
std::vector<std::uint8_t> padded(std::vector<std::uint8_t> bytes) {
    bytes.resize((bytes.size() + 1023) / 1024 * 1024, 0);
    return bytes;
}

// This is the reference value that evaluate_blake's A and B^T outputs must equal.
Digest library_keyed_hash(const Key& key, const std::vector<std::uint8_t>& bytes) {
    blake3_hasher h;
    blake3_hasher_init_keyed(&h, key.data());
    blake3_hasher_update(&h, bytes.data(), bytes.size());
    Digest out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

// The committed strings of a job and the witness that a prover would
// assemble for a program: strips, external blocks and subtree CVs.
struct Job {
    Key key;
    std::size_t k;
    std::vector<std::uint8_t> a, bt, routing;  // padded

    // Any source other than A or Bt maps to routing. witness_from_openings instead indexes its
    // openings by the source's integer value, in the order A, B^T, routing.
    const std::vector<std::uint8_t>& bytes(ProofSource s) const {
        return s == ProofSource::A ? a : s == ProofSource::Bt ? bt : routing;
    }
};

struct Witness {
    std::vector<std::vector<std::uint8_t>> s_a, s_b, s_routing;
    std::vector<Block> msgs;
    std::vector<ChainingValue> cvs;

    // The lists are passed in the order s_a, s_b, s_routing, msgs, cvs, and each call site keeps
    // the Witness alive while evaluate_blake runs.
    ProgramWitness view() const { return {s_a, s_b, s_routing, msgs, cvs}; }
};

// For each row r, takes len bytes from byte r * k. std::size_t{r} widens before the
// multiplication, so large offsets are not computed in 32 bits. With k = len = 64 it cuts whole
// routing blocks.
std::vector<std::vector<std::uint8_t>> strips(const std::vector<std::uint8_t>& bytes,
                                              const std::vector<std::uint32_t>& rows, std::size_t k,
                                              std::size_t len) {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::uint32_t r : rows) {
        out.emplace_back(bytes.begin() + std::size_t{r} * k, bytes.begin() + std::size_t{r} * k + len);
    }
    return out;
}

// Mirrors how a prover assembles the witness. Strips, external blocks and external CVs each follow
// the program's lists by position.
Witness witness_for(const Job& job, const ProgramLayout& layout, const BlakeProgram& p) {
    Witness w;
    w.s_a = strips(job.a, layout.a_hot_rows, job.k, p.strip_len);
    w.s_b = strips(job.bt, layout.b_hot_rows, job.k, p.strip_len);
    if (layout.routing) {
        std::vector<std::uint32_t> blocks = routing_blake_hotspot_rows(layout.routing->base, layout.routing->inner_rows);
        w.s_routing = strips(job.routing, blocks, 64, 64);
    }
    for (const auto& loc : p.aux_msg_locations) {
        Block b;
        std::copy_n(job.bytes(loc.source).begin() + loc.offset, 64, b.begin());
        w.msgs.push_back(b);
    }
    for (const auto& loc : p.aux_cv_locations) {
        w.cvs.push_back(ref::bytes(ref::subtree_cv(job.bytes(loc.source), ref::words(job.key.data()), loc.start,
                                                   loc.end, false)));
    }
    return w;
}

using program_layouts::dense;

// The key and the three buffers use seed, seed + 1, seed + 2 and seed + 3. B^T holds num_experts *
// n rows of k bytes.
Job make_job(const ProgramLayout& l, std::uint32_t seed) {
    Job job;
    const auto key = random_bytes(32, seed);
    std::copy(key.begin(), key.end(), job.key.begin());
    job.k = l.k;
    job.a = padded(random_bytes(l.m * l.k, seed + 1));
    job.bt = padded(random_bytes(l.num_experts * l.n * l.k, seed + 2));
    if (l.routing) job.routing = padded(random_bytes(4 * l.m * l.routing->top_k, seed + 3));
    return job;
}

std::vector<ProgramLayout> sample_layouts() {
    std::vector<ProgramLayout> layouts = {
        dense(1, 1, 1024, 32, {0}, {0}),                       // one chunk each
        dense(64, 3, 1024, 1024, {0}, {1}),                    // the 22-instruction A run
        dense(100, 9, 192, 32, {0, 50, 99}, {8}),
        dense(7, 5, 1088, 1024, {2, 5}, {0, 4}),               // unopened row tails
        dense(33, 66, 2048, 64, {32}, {0, 1, 64, 65}),
        dense(3, 2, 16448, 1024, {1}, {0}),
    };
    // The only layout with two experts and routing, so it is the only one in which evaluate_blake
    // is given an expected routing hash.
    ProgramLayout moe = dense(100, 4, 1024, 1024, {7, 9, 30, 31}, {4, 5});
    moe.num_experts = 2;
    moe.routing = ProgramLayout::Routing{.top_k = 3, .base = 10, .inner_rows = {0, 1, 6, 7}};
    layouts.push_back(moe);
    return layouts;
}

TEST(EvaluateBlake, OutputsAreTheLibraryKeyedHashes) {
    std::uint32_t seed = 100;
    for (const ProgramLayout& l : sample_layouts()) {
        SCOPED_TRACE(testing::Message() << "m=" << l.m << " n=" << l.n << " k=" << l.k);
        const Job job = make_job(l, seed += 10);
        const BlakeProgram p = BlakeProgram::compile(l);
        const Witness w = witness_for(job, l, p);
        std::optional<Digest> routing;
        if (l.routing) routing = library_keyed_hash(job.key, job.routing);
        const auto result = p.evaluate_blake(job.key, w.view(), routing);
        ASSERT_TRUE(result.has_value()) << result.error().message();
        // first is the A output and second is B^T, each compared with the library's hash of the
        // padded buffer.
        EXPECT_EQ(result->first, library_keyed_hash(job.key, job.a));
        EXPECT_EQ(result->second, library_keyed_hash(job.key, job.bt));
        // The chunk tree written independently gives the same roots.
        EXPECT_EQ(result->first,
                  ref::bytes(ref::subtree_cv(job.a, ref::words(job.key.data()), 0, job.a.size(), true)));
    }
}

// The witness read from Merkle openings of the hot rows' chunks, the way a
// plain proof is turned into proof inputs: strips and external blocks are
// extracted from the opened chunks, external CVs are sibling subtrees of the
// proof or recomputed from what it opens.
Witness witness_from_openings(const Job& job, const ProgramLayout& l, const BlakeProgram& p,
                              std::vector<Digest>& roots) {
    using lumra_blake3::merkle::MerkleProof;
    using lumra_blake3::merkle::MerkleTree;
    // The sibling ranges are computed over the whole buffer length and are what compute_cv needs
    // to rebuild external CVs.
    struct Opened {
        MerkleProof proof;
        std::vector<lumra_blake3::merkle::SiblingRange> ranges;
    };
    // Builds the tree under the job key and appends its root to roots, so roots holds A, B^T and
    // then routing, in the order open is called. The leaves cover bytes 0 to row_len of each
    // listed row.
    auto open = [&](const std::vector<std::uint8_t>& bytes, const std::vector<std::uint32_t>& rows,
                    std::size_t row_len) {
        const MerkleTree tree(bytes, job.key);
        roots.push_back(tree.root());
        const std::vector<std::size_t> wide(rows.begin(), rows.end());
        Opened o{tree.get_multileaf_proof(MerkleTree::compute_leaf_indices_from_rows(wide, {0, row_len})), {}};
        o.ranges = o.proof.compute_sibling_ranges(bytes.size());
        return o;
    };
    const std::vector<std::uint32_t> routing_blocks =
        l.routing ? routing_blake_hotspot_rows(l.routing->base, l.routing->inner_rows) : std::vector<std::uint32_t>{};
    std::vector<Opened> opened;
    opened.push_back(open(job.a, l.a_hot_rows, l.k));
    opened.push_back(open(job.bt, l.b_hot_rows, l.k));
    if (l.routing) opened.push_back(open(job.routing, routing_blocks, 64));

    // A failed extraction is recorded and replaced with n zero bytes. The test then continues and
    // the resulting mismatch is shown.
    auto extract = [](const Opened& o, std::size_t offset, std::size_t n) {
        auto bytes = o.proof.extract_bytes(offset, n);
        EXPECT_TRUE(bytes.has_value());
        return bytes.value_or(std::vector<std::uint8_t>(n));
    };
    Witness w;
    for (std::uint32_t r : l.a_hot_rows) w.s_a.push_back(extract(opened[0], std::size_t{r} * l.k, p.strip_len));
    for (std::uint32_t r : l.b_hot_rows) w.s_b.push_back(extract(opened[1], std::size_t{r} * l.k, p.strip_len));
    for (std::uint32_t b : routing_blocks) w.s_routing.push_back(extract(opened[2], std::size_t{b} * 64, 64));
    for (const auto& loc : p.aux_msg_locations) {
        const auto bytes = extract(opened[static_cast<std::size_t>(loc.source)], loc.offset, 64);
        Block b;
        std::copy(bytes.begin(), bytes.end(), b.begin());
        w.msgs.push_back(b);
    }
    for (const auto& loc : p.aux_cv_locations) {
        const Opened& o = opened[static_cast<std::size_t>(loc.source)];
        // Rebuilds the subtree's CV over [start, end) from the opened data and the sibling ranges.
        // A failure is recorded and replaced with a zero CV.
        auto cv = o.proof.compute_cv(loc.start, loc.end, o.ranges, job.key);
        EXPECT_TRUE(cv.has_value());
        w.cvs.push_back(cv.value_or(ChainingValue{}));
    }
    return w;
}

// The roots recorded by open serve as the expected outputs, and the routing root as the expected
// routing hash.
TEST(EvaluateBlake, WitnessFromMerkleOpeningsGivesTheTreeRoots) {
    std::uint32_t seed = 500;
    for (const ProgramLayout& l : sample_layouts()) {
        SCOPED_TRACE(testing::Message() << "m=" << l.m << " n=" << l.n << " k=" << l.k);
        const Job job = make_job(l, seed += 10);
        const BlakeProgram p = BlakeProgram::compile(l);
        std::vector<Digest> roots;
        const Witness w = witness_from_openings(job, l, p, roots);
        std::optional<Digest> routing;
        if (l.routing) routing = roots[2];
        const auto result = p.evaluate_blake(job.key, w.view(), routing);
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_EQ(result->first, roots[0]);
        EXPECT_EQ(result->second, roots[1]);
    }
}

struct Fixture {
    // One hot A row and one hot B row, so each strip count is expected to be 1.
    ProgramLayout layout = dense(64, 8, 1024, 1024, {0}, {3});
    Job job = make_job(layout, 1);
    BlakeProgram program = BlakeProgram::compile(layout);
    Witness witness = witness_for(job, layout, program);
};

TEST(EvaluateBlake, StripCountsAreChecked) {
    Fixture f;
    // Two A strips against one expected are reported as an error, and A is checked before B.
    f.witness.s_a.push_back(f.witness.s_a[0]);
    EXPECT_EQ(f.program.evaluate_blake(f.job.key, f.witness.view(), std::nullopt).error().message(),
              "ensure_eq failed: left = 2, right = 1");
    f.witness.s_a.pop_back();
    f.witness.s_b.clear();
    EXPECT_EQ(f.program.evaluate_blake(f.job.key, f.witness.view(), std::nullopt).error().message(),
              "ensure_eq failed: left = 0, right = 1");
}

TEST(EvaluateBlake, SwappedExternalCvsChangeTheHash) {
    Fixture f;
    const auto good = f.program.evaluate_blake(f.job.key, f.witness.view(), std::nullopt);
    // Needs at least two CVs to swap. Swapping them changes only hash_a, so the first two CVs both
    // belong to A.
    ASSERT_GE(f.witness.cvs.size(), 2u);
    std::swap(f.witness.cvs[0], f.witness.cvs[1]);
    const auto swapped = f.program.evaluate_blake(f.job.key, f.witness.view(), std::nullopt);
    ASSERT_TRUE(swapped.has_value());
    EXPECT_NE(swapped->first, good->first);
    EXPECT_EQ(swapped->second, good->second);
}

TEST(EvaluateBlake, RoutingExpectations) {
    Fixture f;
    Digest expected{};
    // Expecting a routing hash from a program with no routing output is an error.
    EXPECT_EQ(f.program.evaluate_blake(f.job.key, f.witness.view(), expected).error().message(),
              "Blake program has no is_hash_routing output but hash_routing was expected");

    ProgramLayout l = dense(20, 2, 1024, 1024, {3}, {1});
    l.num_experts = 2;
    l.routing = ProgramLayout::Routing{.top_k = 1, .base = 0, .inner_rows = {3}};
    const Job job = make_job(l, 5);
    const BlakeProgram p = BlakeProgram::compile(l);
    const Witness w = witness_for(job, l, p);
    const Digest actual = library_keyed_hash(job.key, job.routing);
    EXPECT_TRUE(p.evaluate_blake(job.key, w.view(), actual).has_value());
    // A routing output that nobody expects is ignored.
    EXPECT_TRUE(p.evaluate_blake(job.key, w.view(), std::nullopt).has_value());
    Digest wrong{};
    wrong[0] = 1;
    wrong[31] = 255;
    // Builds the left side of the message in the same bracketed decimal form the error uses. The
    // right side spells out wrong.
    std::string actual_text = "[";
    for (std::size_t i = 0; i < 32; ++i) actual_text += (i ? ", " : "") + std::to_string(actual[i]);
    actual_text += "]";
    EXPECT_EQ(p.evaluate_blake(job.key, w.view(), wrong).error().message(),
              "ensure_eq failed: hash_routing mismatch between Blake evaluation and public commitment || left = " +
                  actual_text + ", right = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                                "0, 0, 0, 0, 0, 0, 0, 255]");
}

TEST(EvaluateBlake, EmptyProgramHasNoOutputs) {
    // A default program has no output instructions, and evaluate_blake reports that no A or B
    // output was found.
    const BlakeProgram empty;
    EXPECT_EQ(empty.evaluate_blake(Key{}, ProgramWitness{}, std::nullopt).error().message(),
              "Condition failed: `hash_a.is_some() && hash_b.is_some()`");
}

TEST(EvaluateBlake, PieceBeyondTheStripIsAnError) {
    // k = 1000 is no multiple of the block size: the last hot block of row 0
    // starts at byte 960 and its pieces reach byte 1024 of a 1000-byte strip.
    const ProgramLayout l = dense(3, 1, 1000, 8, {0}, {0});
    const Job job = make_job(l, 9);
    const BlakeProgram p = BlakeProgram::compile(l);
    const Witness w = witness_for(job, l, p);
    // This overrun is reported as an error, with the piece's start byte and the strip length.
    EXPECT_EQ(p.evaluate_blake(job.key, w.view(), std::nullopt).error().message(),
              "strip piece at byte 1000 of A strip 0 reaches past the strip's end (1000 bytes)");
}

TEST(EvaluateBlake, ReferencesBeyondTheWitnessArePanics) {
    Fixture f;
    // A missing external CV makes the program reference an entry past the list. This throws a
    // panic, unlike the strip-count mismatches, which come back as errors.
    f.witness.cvs.pop_back();
    EXPECT_THROW((void)f.program.evaluate_blake(f.job.key, f.witness.view(), std::nullopt), platform::Panic);
}

}  // namespace
}  // namespace evaluate_test
