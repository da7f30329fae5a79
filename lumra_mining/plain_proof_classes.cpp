// Python classes of the plain proof: MatrixMerkleProof, PlainProof and
// MoEProofParams. They are built only through their constructors (or by
// mining), have no setters, and every getter returns a new object.
#include <utility>

#include "holvex/ffi/plain_proof.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/classes.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/python_values.hpp"

namespace lumra_mining {

using holvex::ffi::plain_proof::MatrixMerkleProof;
using holvex::ffi::plain_proof::MoEProofParams;
using holvex::ffi::plain_proof::PlainProof;
using lumra_blake3::merkle::MerkleProof;

namespace {

// Each helper returns the record by value, so the object being built keeps its own copy and is
// unaffected by later changes to the Python argument. An argument of another class fails with a
// message naming the class given here.
MerkleProof merkle_proof_arg(py::handle v) { return convert::instance<MerkleProof>(v, "MerkleProof"); }
MatrixMerkleProof matrix_proof_arg(py::handle v) {
    return convert::instance<MatrixMerkleProof>(v, "MatrixMerkleProof");
}
MoEProofParams moe_params_arg(py::handle v) { return convert::instance<MoEProofParams>(v, "MoEProofParams"); }

}  // namespace

// MatrixMerkleProof is read-only from Python. Its root is computed by root() on each access rather
// than stored, so it needs no constructor argument, and row_indices comes back as a new list each
// time.
void register_matrix_merkle_proof(py::module_& m) {
    PyClass<MatrixMerkleProof>(m, "MatrixMerkleProof", "(proof, row_indices)", "Merkle proof data for a single matrix.")
        .init("(proof, row_indices)",
              [](const BoundArguments& args) {
                  MatrixMerkleProof p;
                  p.proof = args.get(0, merkle_proof_arg);
                  // Indices arrive as a u64 list and are widened to size_t, which loses nothing
                  // because python_values.hpp asserts that both are 64 bits wide.
                  p.row_indices = to_sizes(args.get(1, convert::u64_list));
                  return p;
              })
        .readonly("root", [](const MatrixMerkleProof& p) -> py::object { return to_bytes(p.root()); })
        .readonly("row_indices", [](const MatrixMerkleProof& p) -> py::object { return to_int_list(p.row_indices); });
}

// PlainProof holds the four dimensions, the two matrix proofs and an optional MoE block. The
// getters for a, bt and moe pass each member by value to new_object, so Python receives a copy and
// cannot alter the stored proof through it.
void register_plain_proof(py::module_& m) {
    PyClass<PlainProof>(m, "PlainProof", "(m, n, k, noise_rank, a_merkle_proof, bt_merkle_proof, moe)",
                        "Plain proof structure for FFI.\n"
                        "\n"
                        "This represents a proof before ZK transformation, containing the raw merkle\n"
                        "proof data for both matrices A and B^T.")
        .init("(m, n, k, noise_rank, a_merkle_proof, bt_merkle_proof, moe)",
              [](const BoundArguments& args) {
                  PlainProof p;
                  p.m = args.get(0, convert::u64);
                  p.n = args.get(1, convert::u64);
                  p.k = args.get(2, convert::u64);
                  p.noise_rank = args.get(3, convert::u64);
                  p.a = args.get(4, matrix_proof_arg);
                  p.bt = args.get(5, matrix_proof_arg);
                  // moe is read with optional, so when no MoEProofParams is given the field stays
                  // empty and the moe getter later returns None.
                  p.moe = args.optional(6, moe_params_arg);
                  return p;
              })
        .readonly("m", [](const PlainProof& p) -> py::object { return py::int_(p.m); })
        .readonly("n", [](const PlainProof& p) -> py::object { return py::int_(p.n); })
        .readonly("k", [](const PlainProof& p) -> py::object { return py::int_(p.k); })
        .readonly("noise_rank", [](const PlainProof& p) -> py::object { return py::int_(p.noise_rank); })
        .readonly("a", [](const PlainProof& p) { return new_object(p.a); })
        .readonly("bt", [](const PlainProof& p) { return new_object(p.bt); })
        .readonly("moe", [](const PlainProof& p) { return p.moe ? new_object(*p.moe) : py::object(py::none()); })
        .readonly(
            "min_cert_version", [](const PlainProof& p) -> py::object { return py::int_(p.min_cert_version()); },
            "The lowest block certificate version that can certify this proof.")
        .method("to_base64", "()", nullptr,
                [](PlainProof& p, const BoundArguments&) -> py::object { return py::str(p.to_base64()); })
        .static_method("from_base64", "(data)", nullptr, [](const BoundArguments& args) -> py::object {
            // from_base64 yields either a proof or an error. The error becomes a ValueError
            // carrying its text, and a success is moved into the new Python object instead of
            // being copied.
            auto proof = PlainProof::from_base64(args.get(0, convert::str));
            if (!proof) throw value_err(proof.error());
            return new_object(std::move(*proof));
        });
}

// MoEProofParams stores its fields at different widths: expert_idx as 16 bits, routing_end_offsets
// as a list of 32-bit values kept as given, and inner_a_rows widened from u64 to size_t like the
// matrix row indices.
void register_moe_proof_params(py::module_& m) {
    PyClass<MoEProofParams>(m, "MoEProofParams",
                            "(e, top_k, expert_idx, routing_end_offsets, inner_a_rows, routing_proof)",
                            "MoE-specific proof parameters to be included in the `PlainProof` for MoE proofs.")
        .init("(e, top_k, expert_idx, routing_end_offsets, inner_a_rows, routing_proof)",
              [](const BoundArguments& args) {
                  MoEProofParams p;
                  p.e = args.get(0, convert::u64);
                  p.top_k = args.get(1, convert::u64);
                  p.expert_idx = args.get(2, convert::u16);
                  // The offsets are cumulative, so with m = 4 tokens and top_k = 2 they end at 8.
                  // The list is stored exactly as given.
                  p.routing_end_offsets = args.get(3, convert::u32_list);
                  p.inner_a_rows = to_sizes(args.get(4, convert::u64_list));
                  // routing_proof is a copy of the given MerkleProof, and its getter wraps another
                  // copy in a new object on every read.
                  p.routing_proof = args.get(5, merkle_proof_arg);
                  return p;
              })
        .readonly(
            "e", [](const MoEProofParams& p) -> py::object { return py::int_(p.e); }, "Total number of experts.")
        .readonly(
            "top_k", [](const MoEProofParams& p) -> py::object { return py::int_(p.top_k); },
            "Number of experts each token is routed to.")
        .readonly(
            "expert_idx", [](const MoEProofParams& p) -> py::object { return py::int_(p.expert_idx); },
            "Index of the current expert.")
        .readonly(
            "routing_end_offsets",
            [](const MoEProofParams& p) -> py::object { return to_int_list(p.routing_end_offsets); },
            "Cumulative token counts per expert (exclusive ends into the flat routing array).\n"
            "Entry `i` equals the total number of tokens assigned to experts `0..=i`;\n"
            "the last entry equals `m * top_k`.")
        .readonly(
            "inner_a_rows", [](const MoEProofParams& p) -> py::object { return to_int_list(p.inner_a_rows); },
            "Inner row indices within the expert's token subset (before routing to global indices).\n"
            "Used to reconstruct the correct rows_pattern for job_key computation.")
        .readonly(
            "routing_proof", [](const MoEProofParams& p) { return new_object(p.routing_proof); },
            "Merkle proof for the flat routing data (all experts' token indices concatenated as little-endian "
            "u32s).\n"
            "The Merkle tree is built with `job_key` as the Blake3 key.");
}

}  // namespace lumra_mining
