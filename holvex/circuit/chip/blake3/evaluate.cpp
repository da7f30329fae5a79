// Native evaluation of a BLAKE3 program over the private inputs.
//
// One compression per instruction, directly on the 16-word state through the
// BLAKE3 compression function (no hashing-library call per instruction). The
// outputs of all instructions are kept, since parents read their children by
// index. The instructions marked as outputs give the hashes; those carrying
// ROOT are the keyed BLAKE3 hashes of the committed strings.
//
// A strip piece that reaches past the end of its strip is reported as an
// error, not an internal failure: the strip length comes from the statement
// (k and rank), and a statement whose opened length is not a multiple of the
// block size makes the last hot block of a row read past the strip.
#include <algorithm>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "holvex/circuit/chip/blake3/program.hpp"
#include "holvex/circuit/lumra_preprocess.hpp"
#include "lumra_blake3/compress.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::chip::blake3::program {
namespace {

namespace hasher = lumra_blake3::hasher;

template <class T>
const T& checked_at(std::span<const T> list, std::size_t index) {
    if (index >= list.size()) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", list.size(), index);
    }
    return list[index];
}

// A digest in debug form: its bytes in decimal, bracketed, comma-separated.
std::string debug_bytes(const Digest& d) {
    std::string out = "[";
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(d[i]);
    }
    return out + "]";
}

platform::Status check_pieces(const MatrixMessage& msg, const ProgramWitness& w) {
    for (const StripPiece& piece : msg.pieces) {
        const auto& side = piece.matrix == 0 ? w.s_a : w.s_b;
        if (piece.strip >= side.size()) continue;  // an internal failure, raised by the reader
        const std::size_t len = side[piece.strip].size();
        if (piece.offset > len || len - piece.offset < 8) {
            return platform::failf("strip piece at byte {} of {} strip {} reaches past the strip's end ({} bytes)",
                                   piece.offset, piece.matrix == 0 ? "A" : "B^T", piece.strip, len);
        }
    }
    return {};
}

}  // namespace

platform::Result<std::pair<Digest, Digest>> BlakeProgram::evaluate_blake(
    const Key& key, const ProgramWitness& w, const std::optional<Digest>& expected_routing) const {
    if (w.s_a.size() != num_a_strips) {
        return platform::failf("ensure_eq failed: left = {}, right = {}", w.s_a.size(), num_a_strips);
    }
    if (w.s_b.size() != num_b_strips) {
        return platform::failf("ensure_eq failed: left = {}, right = {}", w.s_b.size(), num_b_strips);
    }

    const hasher::CvWords key_words = hasher::words_from_bytes(key);
    std::vector<ChainingValue> outputs;
    outputs.reserve(instructions.size());
    auto child_cv = [&](const ChildRef& c) -> const ChainingValue& {
        if (c.kind == ChildRef::Kind::ExternalCv) return checked_at(w.external_cvs, c.index);
        return checked_at(std::span<const ChainingValue>(outputs), c.index);
    };

    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const BlakeInstruction& ins = instructions[i];
        hasher::CvWords cv;
        if (ins.cv_key) {
            cv = key_words;
        } else {
            if (i == 0) platform::panic("the first instruction of a program must be keyed");
            cv = hasher::words_from_bytes(outputs[i - 1]);
        }

        Block block;
        if (const auto* m = std::get_if<MatrixMessage>(&ins.message)) {
            TRY(check_pieces(*m, w));
            block = lumra_preprocess::read_blake_msg_from_matrix(w, m->pieces);
        } else if (const auto* m = std::get_if<RoutingMessage>(&ins.message)) {
            const std::vector<std::uint8_t>& strip = checked_at(w.s_routing, m->strip);
            if (strip.size() < block.size()) {
                platform::panicf("routing strip {} holds {} bytes, less than a block", m->strip, strip.size());
            }
            std::copy_n(strip.begin(), block.size(), block.begin());
        } else if (const auto* m = std::get_if<ExternalMessage>(&ins.message)) {
            block = checked_at(w.external_msgs, m->index);
        } else {
            const auto& p = std::get<ParentMessage>(ins.message);
            const ChainingValue& left = child_cv(p.left);
            const ChainingValue& right = child_cv(p.right);
            std::copy(left.begin(), left.end(), block.begin());
            std::copy(right.begin(), right.end(), block.begin() + 32);
        }

        const hasher::CvWords out =
            hasher::compress(cv, block, ins.tweak.counter(), ins.tweak.block_len, ins.tweak.flags);
        outputs.push_back(hasher::bytes_from_words(out));
    }

    std::optional<Digest> hash_a, hash_b, hash_routing;
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        if (instructions[i].is_hash_a) hash_a = outputs[i];
        if (instructions[i].is_hash_b) hash_b = outputs[i];
        if (instructions[i].is_hash_routing) hash_routing = outputs[i];
    }
    if (!hash_a || !hash_b) return platform::fail("Condition failed: `hash_a.is_some() && hash_b.is_some()`");
    if (expected_routing) {
        if (!hash_routing) {
            return platform::fail("Blake program has no is_hash_routing output but hash_routing was expected");
        }
        if (*hash_routing != *expected_routing) {
            return platform::failf("ensure_eq failed: {} || left = {}, right = {}",
                                   "hash_routing mismatch between Blake evaluation and public commitment",
                                   debug_bytes(*hash_routing), debug_bytes(*expected_routing));
        }
    }
    return std::pair{*hash_a, *hash_b};
}

}  // namespace holvex::circuit::chip::blake3::program
