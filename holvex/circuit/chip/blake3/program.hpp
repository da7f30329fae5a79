// BLAKE3 compression programs: the compressions that recompute a job's keyed
// commitments from the opened rows.
//
// A job commits to up to three byte strings with keyed BLAKE3 (A, B^T and,
// for mixture-of-experts jobs, the routing table), each zero-padded to whole
// 1024-byte chunks. A proof opens a few rows ("hot rows") of each. The program
// recomputes each keyed hash from
//   - the opened rows (strips: the first `strip_len` bytes of each hot row),
//   - external message blocks: 64-byte blocks inside a touched chunk that lie
//     outside the opened part of the rows,
//   - external chaining values: the CV of every largest subtree that no hot
//     row touches,
// by recomputing every block of a touched chunk and every parent above them.
// The program depends on public data only, so prover and verifier build the
// same one. It is immutable once compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "holvex/circuit/chip/blake3/blake3_compress.hpp"
#include "holvex/circuit/chip/blake3/logic.hpp"
#include "lumra_blake3/digest.hpp"
#include "platform/error.hpp"

namespace holvex::circuit::chip::blake3::program {

using blake3_compress::Blake3Tweak;
using logic::BlakeRoundLogic;
using Digest = lumra_blake3::hasher::Digest;
using Key = lumra_blake3::hasher::Key;
using Block = std::array<std::uint8_t, 64>;
using ChainingValue = std::array<std::uint8_t, 32>;

// Which committed byte string (and so which Merkle proof of a plain proof) a
// location refers to. Stored in one byte.
enum class ProofSource : std::uint8_t { A = 0, Bt = 1, Routing = 2 };

// An external message block: the 64 bytes at `offset` of the padded
// committed bytes of `source`.
struct AuxiliaryMsgLocation {
    std::size_t offset = 0;
    ProofSource source = ProofSource::A;
    friend bool operator==(const AuxiliaryMsgLocation&, const AuxiliaryMsgLocation&) = default;
};

// An external chaining value: the CV of the subtree over the chunk-aligned
// byte range [start, end) of `source` (start < end).
struct AuxiliaryCvLocation {
    std::size_t start = 0;
    std::size_t end = 0;
    ProofSource source = ProofSource::A;
    friend bool operator==(const AuxiliaryCvLocation&, const AuxiliaryCvLocation&) = default;
};

// A child of a parent compression: the output of an earlier instruction, or
// an entry of the program's external-CV list.
struct ChildRef {
    enum class Kind : std::uint8_t { Instruction = 0, ExternalCv = 1 };
    Kind kind = Kind::Instruction;
    std::size_t index = 0;
    friend bool operator==(const ChildRef&, const ChildRef&) = default;
};

// 8 bytes of an opened row: bytes [offset, offset + 8) of strip `strip` of
// matrix `matrix` (0 = A, 1 = B^T).
struct StripPiece {
    std::size_t strip = 0;
    std::size_t offset = 0;
    std::uint8_t matrix = 0;
    friend bool operator==(const StripPiece&, const StripPiece&) = default;
};

// The message sources of an instruction.
struct MatrixMessage {  // eight pieces, all of the same matrix
    std::array<StripPiece, 8> pieces;
    friend bool operator==(const MatrixMessage&, const MatrixMessage&) = default;
};
struct RoutingMessage {  // the 64 bytes of routing strip `strip`
    std::size_t strip = 0;
    friend bool operator==(const RoutingMessage&, const RoutingMessage&) = default;
};
struct ExternalMessage {  // entry `index` of the external message list
    std::size_t index = 0;
    friend bool operator==(const ExternalMessage&, const ExternalMessage&) = default;
};
struct ParentMessage {  // left child's CV followed by the right child's
    ChildRef left;
    ChildRef right;
    friend bool operator==(const ParentMessage&, const ParentMessage&) = default;
};
using InstructionMessage = std::variant<MatrixMessage, RoutingMessage, ExternalMessage, ParentMessage>;

// Message kinds as numbered in the trace: strip pieces of A (0) or of B^T (1),
// routing strip (2), external message (3), parent (4).
enum class MessageKind : std::uint8_t { StripA = 0, StripBt = 1, Routing = 2, External = 3, Parent = 4 };

// One BLAKE3 compression of a program.
struct BlakeInstruction {
    InstructionMessage message;
    // Counter (the chunk index, 0 for parents), block length and flags.
    Blake3Tweak tweak;
    // The input chaining value is the key (first block of a chunk, every
    // parent); otherwise it is the output of the instruction just before.
    bool cv_key = false;
    bool is_hash_a = false;
    bool is_hash_b = false;
    bool is_hash_routing = false;

    MessageKind message_kind() const;

    // The eight row-program records of this compression. `output_addresses`
    // holds the output row of every instruction of the program (indexed by
    // instruction); `input_cv_address` is the output row of the instruction
    // just before, or none for an instruction keyed with `cv_key`. Pure;
    // throws platform::Panic when a child index lies beyond
    // `output_addresses`.
    std::array<BlakeRoundLogic, 8> emit_instruction_rounds(std::span<const std::uint64_t> output_addresses,
                                                           std::optional<std::uint64_t> input_cv_address) const;

    friend bool operator==(const BlakeInstruction&, const BlakeInstruction&) = default;
};

// What the compiler needs to know about a statement: the shapes of the
// committed byte strings and their hot rows.
struct ProgramLayout {
    // A is m rows of k bytes; B^T is num_experts * n rows of k bytes.
    std::size_t m = 0;
    std::size_t n = 0;
    std::size_t k = 0;
    std::size_t rank = 0;
    std::size_t num_experts = 1;
    // Global hot rows of A and of B^T, ascending.
    std::vector<std::uint32_t> a_hot_rows;
    std::vector<std::uint32_t> b_hot_rows;
    // The hash tile's height h and width w (the number of strips of each side).
    std::size_t num_a_strips = 0;
    std::size_t num_b_strips = 0;
    // Mixture-of-experts routing table: m * top_k entries of 4 bytes; the
    // tile's entries are base + r for the tile's inner rows r.
    struct Routing {
        std::size_t top_k = 0;
        std::uint32_t base = 0;
        std::vector<std::uint32_t> inner_rows;
    };
    std::optional<Routing> routing;
};

// The private inputs of an evaluation, as views. A strip is the first
// `strip_len` bytes of a hot row (int8 entries as bytes); a routing strip is
// a 64-byte block of the routing table.
struct ProgramWitness {
    std::span<const std::vector<std::uint8_t>> s_a;
    std::span<const std::vector<std::uint8_t>> s_b;
    std::span<const std::vector<std::uint8_t>> s_routing;
    std::span<const Block> external_msgs;
    std::span<const ChainingValue> external_cvs;
};

struct BlakeProgram {
    // In evaluation order: every instruction comes after those it reads.
    std::vector<BlakeInstruction> instructions;
    std::size_t num_a_strips = 0;
    std::size_t num_b_strips = 0;
    // k - k mod rank: the opened length of every hot row.
    std::size_t strip_len = 0;
    std::size_t num_routing_strips = 0;
    // One per external-message instruction, in instruction order.
    std::vector<AuxiliaryMsgLocation> aux_msg_locations;
    // In the order the subtrees were met.
    std::vector<AuxiliaryCvLocation> aux_cv_locations;

    std::size_t num_external_msgs() const { return aux_msg_locations.size(); }
    std::size_t num_external_cvs() const { return aux_cv_locations.size(); }

    // Compiles the program of a statement: the A run, the B^T run and, with
    // routing, the routing run, sharing one instruction list and one list of
    // each location kind. Runs on the caller's thread.
    // Internal failures (platform::Panic): rank 0, k 0, sizes that overflow
    // 64 bits, no hot row touching a committed string ("internal error:
    // entered unreachable code").
    static BlakeProgram compile(const ProgramLayout& layout);

    // Evaluates the program natively under `key` and returns (hash_a, hash_b).
    // With `expected_routing`, the routing output must exist and equal it.
    // Errors: strip counts that differ from num_a_strips / num_b_strips, a
    // strip piece that reaches past the end of its strip, missing outputs, a
    // routing mismatch. References beyond the witness lists are internal
    // failures (platform::Panic).
    platform::Result<std::pair<Digest, Digest>> evaluate_blake(const Key& key, const ProgramWitness& witness,
                                                               const std::optional<Digest>& expected_routing) const;
};

// Appends the compressions of the byte range [start, end) of a committed
// string of `rows` rows of `row_len` bytes (padded to whole chunks) to the
// lists and returns what yields the range's chaining value. `hot_rows` is
// ascending; the first `hot_len` bytes of each hot row are opened. In a
// routing run every hot block is a routing strip. An empty range yields the
// last instruction appended so far.
ChildRef recursive_compilation(std::size_t start, std::size_t end, std::size_t rows, std::size_t row_len,
                               std::span<const std::uint32_t> hot_rows, std::size_t hot_len, ProofSource source,
                               bool routing, std::vector<BlakeInstruction>& instructions,
                               std::vector<AuxiliaryMsgLocation>& aux_msgs, std::vector<AuxiliaryCvLocation>& aux_cvs);

// The indices of the 64-byte routing blocks that hold the entries base + r for
// the given rows ((base + r) >> 4), sorted, without duplicates.
std::vector<std::uint32_t> routing_blake_hotspot_rows(std::uint32_t base, std::span<const std::uint32_t> rows);

}  // namespace holvex::circuit::chip::blake3::program
