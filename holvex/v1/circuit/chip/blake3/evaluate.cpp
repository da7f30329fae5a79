// Native evaluation of the version-1 BLAKE3 program over the prover's data.
//
// One compression per instruction through the BLAKE3 compression function
// shared with the Merkle tree code; every output is kept because parents read
// their children by index. The outputs of the instructions carrying ROOT are
// the keyed BLAKE3 hashes of the padded matrices.
#include <fmt/format.h>

#include "holvex/v1/circuit/chip/blake3/program.hpp"
#include "holvex/v1/circuit/lumra_preprocess.hpp"
#include "lumra_blake3/compress.hpp"
#include "platform/panic.hpp"

namespace holvex::v1::circuit::chip::blake3::program {
namespace {

namespace hasher = lumra_blake3::hasher;

// Out-of-range indices panic rather than return an error, so a witness whose external lists are
// shorter than the program's references stops the process.
template <class T>
const T& checked_at(std::span<const T> list, std::uint64_t index) {
    if (index >= list.size()) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", list.size(), index);
    }
    return list[index];
}

// The same message covers an empty program and a program in which no instruction is marked as
// hash_a or hash_b.
constexpr const char* kMissingOutputs = "Condition failed: `hash_a.is_some() && hash_b.is_some()`";

}  // namespace

platform::Result<std::pair<Digest, Digest>> BlakeProgram::evaluate_blake(const Key& key,
                                                                         const ProgramWitness& witness) const {
    // h and w are the hot-row and hot-column counts, so the witness must give exactly one strip
    // for each.
    if (witness.s_a.size() != h) return platform::failf("ensure_eq failed: left = {}, right = {}", witness.s_a.size(), h);
    if (witness.s_b.size() != w) return platform::failf("ensure_eq failed: left = {}, right = {}", witness.s_b.size(), w);
    if (instructions.empty()) return platform::fail(kMissingOutputs);

    // The key is converted to words once and reused as the starting chaining value of every
    // instruction marked cv_key.
    const hasher::CvWords key_words = hasher::words_from_bytes(key);
    std::vector<ChainingValue> outputs;
    outputs.reserve(instructions.size());
    // A parent may read only outputs of instructions that ran before it; an index at or past the
    // current one panics, so instructions must be in dependency order.
    auto child_cv = [&](const ChildRef& child, std::size_t current) -> const ChainingValue& {
        if (child.kind == ChildRef::Kind::ExternalCv) return checked_at(witness.external_cvs, child.index);
        if (child.index >= current) {
            platform::panicf("instruction {} reads the output of instruction {}, which has not run", current,
                             child.index);
        }
        return outputs[child.index];
    };

    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const BlakeInstruction& ins = instructions[i];
        hasher::CvWords cv;
        if (ins.cv_key) {
            cv = key_words;
        } else {
            if (i == 0) platform::panic("the first instruction of a program must start from the key");
            // Without cv_key an instruction continues from the previous instruction's output; for
            // example, block 2 of a chunk chains from block 1, which must be the instruction just
            // before it.
            cv = hasher::words_from_bytes(outputs[i - 1]);
        }

        Block block;
        if (const auto* m = std::get_if<MatrixMessage>(&ins.message)) {
            block = lumra_preprocess::read_blake_msg_from_matrix(witness.s_a, witness.s_b, m->locations);
        } else if (const auto* m = std::get_if<ExternalMessage>(&ins.message)) {
            block = checked_at(witness.external_msgs, m->index);
        } else {
            const auto& p = std::get<ParentMessage>(ins.message);
            const ChainingValue& left = child_cv(p.left, i);
            const ChainingValue& right = child_cv(p.right, i);
            // A parent block is the left child's 32 bytes followed by the right child's 32 bytes,
            // filling the 64-byte block.
            std::copy(left.begin(), left.end(), block.begin());
            std::copy(right.begin(), right.end(), block.begin() + 32);
        }
        // Outputs are pushed one per instruction, so outputs[i] is always the result of
        // instruction i, the index that child references use.
        outputs.push_back(
            hasher::bytes_from_words(hasher::compress(cv, block, ins.tweak.counter(), ins.tweak.block_len, ins.tweak.flags)));
    }

    std::optional<Digest> hash_a, hash_b;
    // If more than one instruction carries a flag, the later one wins.
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        if (instructions[i].is_hash_a) hash_a = outputs[i];
        if (instructions[i].is_hash_b) hash_b = outputs[i];
    }
    if (!hash_a || !hash_b) return platform::fail(kMissingOutputs);
    return std::pair{*hash_a, *hash_b};
}

}  // namespace holvex::v1::circuit::chip::blake3::program
