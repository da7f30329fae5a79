// The version-1 BLAKE3 program: the compressions that recompute a job's two
// keyed matrix commitments from the hot rows of its tile.
//
// hash_a is the keyed BLAKE3 hash of A (m rows of k bytes) and hash_b that of
// B^T (n rows of k bytes), each zero-padded to whole 1024-byte chunks and
// keyed with the job key. The program recomputes every compression whose
// input depends on the used bytes (the first rounded_common_dim = k - k mod
// rank bytes) of a hot row, and takes everything else as private data: the
// chaining value of each largest subtree that no hot row touches (external
// CVs) and each 64-byte block of a touched chunk outside the hot rows'
// used bytes (external messages). It depends on the statement only, so
// prover and verifier compile the same program; it is immutable afterwards.
//
// Differences from the current version's program: two committed strings and
// no routing run; hot rows are taken in list order (a block reads the first
// hot row in the list that contains it); instructions expand into the
// version-1 row records (logic.hpp), where a parent's child chaining value
// is looked up on rows 3 and 7.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "holvex/v1/circuit/chip/blake3/blake3_compress.hpp"
#include "holvex/v1/circuit/chip/blake3/logic.hpp"
#include "lumra_blake3/common.hpp"
#include "platform/error.hpp"

namespace holvex::v1::circuit::chip::blake3::program {

using blake3_compress::Blake3Tweak;
using logic::BlakeRoundLogic;
using Digest = lumra_blake3::hasher::Digest;
using Key = lumra_blake3::hasher::Key;
using Block = std::array<std::uint8_t, 64>;
using ChainingValue = std::array<std::uint8_t, 32>;

// One 8-byte piece of a hot row: bytes [offset, offset + 8) of strip `strip`
// of the A strips (matrix even) or of the B^T strips (matrix odd).
struct DwordLocation {
    std::uint64_t strip = 0;
    std::uint64_t offset = 0;
    std::uint8_t matrix = 0;
    friend bool operator==(const DwordLocation&, const DwordLocation&) = default;
};

// A child of a parent compression: the output of an earlier instruction or
// an entry of the external chaining-value list.
struct ChildRef {
    enum class Kind : std::uint8_t { Instruction = 0, ExternalCv = 1 };
    Kind kind = Kind::Instruction;
    std::uint64_t index = 0;
    friend bool operator==(const ChildRef&, const ChildRef&) = default;
};

// Message sources of a compression.
struct MatrixMessage {  // location j supplies message bytes 8j .. 8j + 7
    std::array<DwordLocation, 8> locations;
    friend bool operator==(const MatrixMessage&, const MatrixMessage&) = default;
};
struct ExternalMessage {  // the whole block is external message `index`
    std::uint64_t index = 0;
    friend bool operator==(const ExternalMessage&, const ExternalMessage&) = default;
};
struct ParentMessage {  // left child's chaining value, then the right child's
    ChildRef left;
    ChildRef right;
    friend bool operator==(const ParentMessage&, const ParentMessage&) = default;
};
using BlakeMessageSource = std::variant<MatrixMessage, ExternalMessage, ParentMessage>;

struct BlakeInstruction {
    BlakeMessageSource message;
    Blake3Tweak tweak;
    // The input chaining value is the key (first block of a chunk, every
    // parent); otherwise the output of the instruction just before.
    bool cv_key = false;
    bool is_hash_a = false;
    bool is_hash_b = false;

    // The eight row records of this compression. `last_rows` holds the last
    // row (8i + 7) of every instruction i of the program; `c0` is the lookup
    // row of the first row (the last row of the instruction before, absent
    // for an instruction with cv_key). Pure. A child index beyond
    // `last_rows` is an internal failure (platform::Panic).
    std::array<BlakeRoundLogic, 8> emit_instruction_rounds(std::span<const std::uint64_t> last_rows,
                                                           std::optional<std::uint64_t> c0) const;

    friend bool operator==(const BlakeInstruction&, const BlakeInstruction&) = default;
};

// An external chaining value: the subtree over the padded bytes [start, end)
// of matrix `matrix` (0 = A, 1 = B^T).
struct AuxiliaryCvLocation {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t matrix = 0;
    friend bool operator==(const AuxiliaryCvLocation&, const AuxiliaryCvLocation&) = default;
};

// An external message: the 64-byte block at `start` of the padded bytes of
// matrix `matrix`.
struct AuxiliaryMsgLocation {
    std::uint64_t start = 0;
    std::uint8_t matrix = 0;
    friend bool operator==(const AuxiliaryMsgLocation&, const AuxiliaryMsgLocation&) = default;
};

// What the compiler reads of a statement.
struct ProgramShape {
    std::uint64_t m = 0;     // rows of A
    std::uint64_t n = 0;     // rows of B^T (columns of B)
    std::uint64_t k = 0;     // common dimension: the length of every row
    std::uint64_t rank = 0;  // rounded_common_dim = k - k mod rank
    // Hot rows of A (rows pattern listed plus t_rows) and of B^T, in list
    // order; list position = strip index.
    std::vector<std::uint32_t> hot_rows;
    std::vector<std::uint32_t> hot_cols;
};

// The private inputs of an evaluation, as views: one strip per hot row (its
// used bytes, int8 entries as bytes) and the external lists in location order.
struct ProgramWitness {
    std::span<const std::vector<std::uint8_t>> s_a;
    std::span<const std::vector<std::uint8_t>> s_b;
    std::span<const Block> external_msgs;
    std::span<const ChainingValue> external_cvs;
};

struct BlakeProgram {
    // Execution order: the A tree, then the B^T tree; children before parents.
    std::vector<BlakeInstruction> instructions;
    std::size_t h = 0;  // number of A strips
    std::size_t w = 0;  // number of B^T strips
    std::size_t rounded_common_dim = 0;
    std::size_t num_external_msgs = 0;
    std::size_t num_external_cvs = 0;

    // (hash_a, hash_b) computed under `key` (the job key). Errors: strip
    // counts other than h and w ("ensure_eq failed: left = {}, right = {}"),
    // a program without both outputs ("Condition failed: `hash_a.is_some() &&
    // hash_b.is_some()`"). Internal failures (platform::Panic): an external
    // index beyond its list, a child that is not an earlier instruction, a
    // first instruction without cv_key, a strip index beyond its list or a
    // piece reaching past its strip. Runs on the caller's thread.
    platform::Result<std::pair<Digest, Digest>> evaluate_blake(const Key& key, const ProgramWitness& witness) const;

    friend bool operator==(const BlakeProgram&, const BlakeProgram&) = default;
};

// A program with the two location lists that the prover's private data must follow.
struct CompiledBlakeProgram {
    BlakeProgram program;
    std::vector<AuxiliaryMsgLocation> msg_locations;
    std::vector<AuxiliaryCvLocation> cv_locations;
};

// Compiles the program of a statement. Preconditions (a statement that
// passed the sanity checks meets them): rank >= 1, k a multiple of 64 and
// rounded_common_dim a multiple of 64 (so that a block lies wholly inside or
// outside a row's used bytes), and every hot row inside its matrix.
// Internal failures (platform::Panic): rank 0; a tree whose root would be an
// external chaining value ("internal error: entered unreachable code").
// Runs on the caller's thread.
CompiledBlakeProgram compile_program(const ProgramShape& shape);

// Appends the compressions of the byte range [start, end) of one matrix
// (`rows` rows of `row_len` bytes, padded to whole chunks) and returns what
// yields the range's chaining value. `hot_rows` in list order; only the first
// `rounded_common_dim` bytes of a hot row are hot.
ChildRef recursive_compilation(std::uint64_t start, std::uint64_t end, std::uint64_t rows, std::uint64_t row_len,
                               std::span<const std::uint32_t> hot_rows, std::uint64_t rounded_common_dim,
                               std::uint8_t matrix, std::vector<BlakeInstruction>& instructions,
                               std::vector<AuxiliaryMsgLocation>& msg_locations,
                               std::vector<AuxiliaryCvLocation>& cv_locations);

}  // namespace holvex::v1::circuit::chip::blake3::program
