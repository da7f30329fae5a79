// Python classes MerkleTree and MerkleProof.
#include <utility>

#include "lumra_blake3/merkle_proof.hpp"
#include "lumra_blake3/merkle_tree.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/classes.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/python_values.hpp"

namespace lumra_mining {

using lumra_blake3::merkle::MerkleProof;
using lumra_blake3::merkle::MerkleTree;

void register_merkle_tree(py::module_& m) {
    PyClass<MerkleTree>(m, "MerkleTree", "(data, key)", "BLAKE3 Merkle tree with multi-leaf proof generation.")
        .init("(data, key)",
              [](const BoundArguments& args) {
                  // data is taken as owned bytes and moved into create. key is only a view that is
                  // read during the call.
                  auto data = args.get(0, convert::bytes);
                  const auto key = args.get(1, convert::bytes_view);
                  auto tree = MerkleTree::create(std::move(data), key);
                  // If create fails, its error message becomes a ValueError.
                  if (!tree) throw value_err(tree.error());
                  // The built tree is moved out of the Result into the new Python object.
                  return std::move(*tree);
              })
        .readonly("root", [](const MerkleTree& tree) -> py::object { return to_bytes(tree.root()); })
        .readonly("leaf_hashes", [](const MerkleTree& tree) -> py::object { return to_bytes_list(tree.leaf_hashes()); })
        .method("get_multileaf_proof", "(leaf_indices)", nullptr,
                [](MerkleTree& tree, const BoundArguments& args) -> py::object {
                    // Indices arrive as a u64 list and are converted to sizes before the proof is
                    // built.
                    const auto indices = to_sizes(args.get(0, convert::u64_list));
                    // get_multileaf_proof returns a proof directly, with no error result, and it
                    // is wrapped as a new MerkleProof.
                    return new_object(tree.get_multileaf_proof(indices));
                })
        .static_method("compute_leaf_indices_from_rows", "(row_indices, shape)", nullptr,
                       [](const BoundArguments& args) -> py::object {
                           // The shape is a pair of u64 values, passed on as two size_t values.
                           const auto rows = to_sizes(args.get(0, convert::u64_list));
                           const auto shape = args.get(1, [](py::handle v) {
                               return convert::pair(v, convert::u64, convert::u64);
                           });
                           return to_int_list(MerkleTree::compute_leaf_indices_from_rows(
                               rows, {static_cast<std::size_t>(shape.first), static_cast<std::size_t>(shape.second)}));
                       });
}

void register_merkle_proof(py::module_& m) {
    // An opaque value: no attributes or methods beyond the constructor.
    PyClass<MerkleProof>(m, "MerkleProof", "(leaf_data, leaf_indices, root, siblings, total_leaves)",
                         "Generic multi-leaf Merkle proof, domain-agnostic.")
        .init("(leaf_data, leaf_indices, root, siblings, total_leaves)", [](const BoundArguments& args) {
            // Each leaf and sibling is a byte sequence. The indices are moved into from_parts,
            // while the other parts are passed as converted.
            const auto leaf_data = args.get(0, convert::byte_vector_list);
            auto leaf_indices = to_sizes(args.get(1, convert::u64_list));
            const auto root = args.get(2, convert::bytes_view);
            const auto siblings = args.get(3, convert::byte_vector_list);
            const auto total_leaves = args.get(4, convert::u64);
            auto proof = MerkleProof::from_parts(leaf_data, std::move(leaf_indices), root, siblings, total_leaves);
            // If from_parts rejects the parts, its message is raised as a ValueError.
            if (!proof) throw value_err(proof.error());
            return std::move(*proof);
        });
}

}  // namespace lumra_mining
