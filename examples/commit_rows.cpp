// The main job for now: commit a small random int8 matrix in a keyed BLAKE3
// chunk tree, open some of its rows, send the opening through its byte form,
// and check it on the receiving side: the recomputed root must be the
// committed one and the extracted rows must be the matrix rows. A tampered
// opening must be rejected. Prints a short report; exits non-zero on failure.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "lumra_blake3/digest.hpp"
#include "lumra_blake3/merkle_tree.hpp"
#include "lumra_blake3/padding.hpp"
#include "lumra_blake3/proof_bytes.hpp"

namespace {

using namespace lumra_blake3;

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (auto b : bytes) s += fmt::format("{:02x}", b);
    return s;
}

std::string list(const std::vector<std::size_t>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i == 0 ? "" : ", ") + std::to_string(v[i]);
    return s;
}

int failures = 0;

void check(bool ok, std::string_view what) {
    fmt::print("  [{}] {}\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

}  // namespace

int main() {
    constexpr std::size_t rows = 37;
    constexpr std::size_t cols = 300;
    const std::vector<std::size_t> opened_rows = {3, 17, 36};

    // A random int8 matrix in [-64, 64], row-major, one byte per entry.
    std::mt19937_64 rng(std::random_device{}());
    std::uniform_int_distribution<int> entry(-64, 64);
    std::vector<std::uint8_t> matrix(rows * cols);
    for (auto& b : matrix) b = static_cast<std::uint8_t>(static_cast<std::int8_t>(entry(rng)));

    const std::string_view label = "commit_rows example job";
    const hasher::Key key =
        hasher::blake3_digest(std::span(reinterpret_cast<const std::uint8_t*>(label.data()), label.size()));

    // Commit.
    const auto padded = merkle::pad_to_chunk_boundary(matrix);
    const merkle::MerkleTree tree(padded, key);
    fmt::print("commit: {} x {} int8 matrix, {} bytes padded to {} ({} chunks)\n", rows, cols, matrix.size(),
               padded.size(), tree.leaf_hashes().size());
    fmt::print("  root {}\n", hex(tree.root()));
    check(tree.root() == hasher::blake3_digest(padded, key), "root equals the BLAKE3 keyed hash of the padded bytes");

    // Open rows.
    const auto leaves = merkle::MerkleTree::compute_leaf_indices_from_rows(opened_rows, {rows, cols});
    const merkle::MerkleProof proof = tree.get_multileaf_proof(leaves);
    platform::ByteWriter writer(merkle::merkle_proof_byte_size(proof));
    merkle::write_merkle_proof(writer, proof);
    const std::vector<std::uint8_t> wire = std::move(writer).take();
    fmt::print("open: rows {} -> chunks {}, {} siblings, {} proof bytes\n", list(opened_rows), list(leaves), proof.siblings.size(), wire.size());
    check(wire.size() == merkle::merkle_proof_byte_size(proof), "proof size matches the size pass");

    // Receive and check.
    platform::ByteReader reader(wire);
    const auto received = merkle::read_merkle_proof(reader);
    check(received.has_value() && reader.at_end(), "proof bytes read back completely");
    if (!received) {
        fmt::print("  read error: {}\n", received.error().message());
        return EXIT_FAILURE;
    }
    const auto root = received->compute_root(key);
    check(root.has_value() && *root == tree.root(), "recomputed root equals the commitment");
    for (std::size_t r : opened_rows) {
        const auto bytes = received->extract_bytes(r * cols, cols);
        const bool same = bytes.has_value() && std::equal(bytes->begin(), bytes->end(), matrix.begin() + r * cols);
        check(same, fmt::format("row {} extracted from the opening equals the matrix row", r));
    }
    const auto missing = received->extract_bytes(10 * cols, cols);
    check(!missing.has_value(), fmt::format("row 10 is not in the opening ({})",
                                            missing ? "extracted" : missing.error().message()));

    // A tampered opening no longer reproduces the commitment.
    std::vector<std::uint8_t> tampered = wire;
    tampered[8 + 8 + 100] ^= 1;  // a byte of the first opened chunk
    platform::ByteReader tampered_reader(tampered);
    const auto forged = merkle::read_merkle_proof(tampered_reader);
    check(forged.has_value() && forged->compute_root(key) != tree.root(), "a flipped chunk byte is rejected");

    fmt::print("{}\n", failures == 0 ? "all checks passed" : fmt::format("{} check(s) FAILED", failures));
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
