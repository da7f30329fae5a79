// Merkle multi-leaf proof bytes (the byte form embedded in plain proofs) and
// everything that reads the decoded proof: root recomputation, leaf hashes,
// sibling ranges, byte extraction and sub-range chaining values.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lumra_blake3/common.hpp"
#include "lumra_blake3/proof_bytes.hpp"
#include "platform/pool.hpp"

namespace {

using lumra_blake3::CHUNK_LEN;
using lumra_blake3::merkle::MerkleProof;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

// One pool worker: the caller's thread runs every task, so a run is
// reproducible from its input alone.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::pool::init(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ByteReader in({data, size});
    const auto proof = lumra_blake3::merkle::read_merkle_proof(in);
    if (!proof) return 0;
    // The reader checks shape only, so the writer reproduces the bytes read.
    platform::ByteWriter out;
    lumra_blake3::merkle::write_merkle_proof(out, *proof);
    require(out.size() == lumra_blake3::merkle::merkle_proof_byte_size(*proof));
    require(std::equal(out.bytes().begin(), out.bytes().end(), data, data + (size - in.remaining())));

    lumra_blake3::merkle::Key key{};
    key[0] = 1;
    (void)proof->compute_root(key);
    (void)proof->leaf_hashes(key);

    // The committed length the proof claims, capped where chunk offsets stop fitting.
    const std::size_t leaves = std::min<std::size_t>(proof->total_leaves, SIZE_MAX / CHUNK_LEN);
    const std::size_t data_len = leaves * CHUNK_LEN;
    const auto ranges = proof->compute_sibling_ranges(data_len);
    // Trailing input bytes pick the extraction window.
    std::uint64_t offset = 0, length = 0;
    for (std::size_t i = 0; i < 8 && in.remaining() > 0; ++i) offset = offset << 8 | *in.u8();
    for (std::size_t i = 0; i < 4 && in.remaining() > 0; ++i) length = length << 8 | *in.u8();
    (void)proof->extract_bytes(offset, length);
    if (data_len > 0) (void)proof->compute_cv(0, data_len, ranges, key);
    const std::size_t chunk = static_cast<std::size_t>(offset % std::max<std::size_t>(leaves, 1));
    if (leaves > 0) (void)proof->compute_cv(chunk * CHUNK_LEN, (chunk + 1) * CHUNK_LEN, ranges, key);
    return 0;
}
