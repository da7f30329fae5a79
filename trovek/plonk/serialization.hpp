// Proof bytes: the writer (a growable byte list) and the reader (Buffer, a
// borrowed slice with a read position) of PLONK proofs, with a list of FRI
// oracles whose data is left out (the compact form omits oracle 0).
//
// Layout: the three caps; the openings (constants and sigmas unless oracle 0
// is omitted, wires, zs, zs next, lookup zs, lookup zs next, partial
// products, quotient values, R); the commit-phase caps; the query rounds
// (per non-omitted oracle its leaf then its Merkle proof, then per reduction
// step 2^arity values and a Merkle proof); the final polynomial; the
// proof-of-work witness. Field elements are 8 bytes little-endian and
// canonical, extension elements two of them, digests 27 raw bytes (BLAKE3
// hasher) or four field elements (Poseidon). No length prefixes except one
// byte per Merkle proof (its sibling count): every other count comes from
// the circuit data the reader is given.
//
// The reader treats its bytes as untrusted: a short buffer or a value of p
// or more is IoError; a Merkle proof of any length is accepted here and
// checked by the FRI shape validation before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/proof.hpp"

namespace trovek::plonk::serialization {

using field::GoldilocksField;
using field::QuadraticExtension;

// The reader's only error; its text is "IoError".
platform::Error io_error();

class Buffer {
public:
    explicit Buffer(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t pos() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    platform::Result<std::uint8_t> read_u8();
    platform::Result<GoldilocksField> read_field();
    platform::Result<std::vector<GoldilocksField>> read_field_vec(std::size_t n);
    platform::Result<QuadraticExtension> read_field_ext();
    platform::Result<std::vector<QuadraticExtension>> read_field_ext_vec(std::size_t n);
    template <class H>
    platform::Result<typename H::Hash> read_hash();

    // The proof with the shape of `common`, reading nothing for the
    // omitted oracles (zero constants and sigmas, empty oracle-0 entries).
    // Does not require the buffer to be exhausted.
    template <config::PlonkConfig C>
    platform::Result<proof::Proof<C>> read_proof(const circuit_data::CommonCircuitData& common,
                                                 std::span<const std::size_t> omitted_oracles);

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

void write_field(std::vector<std::uint8_t>& out, GoldilocksField x);
void write_field_ext(std::vector<std::uint8_t>& out, QuadraticExtension x);
template <class H>
void write_hash(std::vector<std::uint8_t>& out, const typename H::Hash& h);

// Appends the opening set (constants and sigmas only when oracle 0 is not
// omitted).
void write_opening_set(std::vector<std::uint8_t>& out, const proof::OpeningSet& o,
                       std::span<const std::size_t> omitted_oracles);

// Appends the proof. A Merkle proof of 256 or more siblings is the internal
// failure "Merkle proof length must fit in u8.".
template <config::PlonkConfig C>
void write_proof(std::vector<std::uint8_t>& out, const proof::Proof<C>& p, std::span<const std::size_t> omitted_oracles);

// A target: byte 1, row, column (wire) or byte 0, index (virtual), each as
// unsigned 64-bit; an extension target is its two targets.
void write_target_ext(std::vector<std::uint8_t>& out, const iop::ext_target::ExtensionTarget& t);

// Length of the compact form (BLAKE3 hasher, oracle 0 omitted) of any proof
// with the shape of `common`.
std::size_t compact_proof_len(const circuit_data::CommonCircuitData& common);

}  // namespace trovek::plonk::serialization
