// PolynomialBatch: the commitment to a list of polynomials of equal length
// n = 2^degree_bits.
//
// Leaves. With N = n 2^rate_bits, w the primitive N-th root of unity and
// g = COSET_SHIFT, row i is [p_0(g w^i), ..., p_(k-1)(g w^i)], followed by 4
// salt values when blinding; leaf j of the Merkle tree is row rev(j)
// (bit reversal over log2 N bits). Salts are uniform random values (the
// operating system's source unless a test injects one); they are never
// opened at a challenge point.
//
// Construction: per polynomial (in parallel) pad to N, multiply coefficient
// i by g^i and transform with the zero-factor hint rate_bits and one shared
// root table; then transpose the columns straight into bit-reversed rows and
// build the tree. The LDE is kept once, row-major inside the tree; the
// column-major copy is released by a background pool task.
//
// A built batch is immutable and may be read from many threads at once.
// Misuse (no polynomials, unequal or non-power-of-two lengths, a cap above
// the tree, a row beyond the tree) is an internal failure (Panic).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/huge_page_array.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/fri/config.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/prover.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/iop/challenger.hpp"
#include "trovek/plonk/config.hpp"
#include "trovek/util/timing.hpp"

namespace trovek::fri::oracle {

using field::FftRootTable;
using field::GoldilocksField;
using field::PolynomialCoeffs;
using field::PolynomialValues;
using util::timing::TimingTree;

// Number of salt values at the end of every leaf of a blinded batch.
inline constexpr std::size_t SALT_SIZE = 4;

// Fills one salt column of the given length; the default draws from the
// operating system (GoldilocksField::rand_vec). Tests inject a seeded one.
using SaltSource = std::function<std::vector<GoldilocksField>(std::size_t)>;

template <plonk::config::PlonkConfig C>
struct PolynomialBatch {
    using H = typename C::Hasher;

    std::vector<PolynomialCoeffs<GoldilocksField>> polynomials;
    hash::merkle_tree::MerkleTree<H> merkle_tree;
    std::size_t degree_bits = 0;
    std::size_t rate_bits = 0;
    bool blinding = false;

    // Inverse FFT of every column (natural order on the order-n subgroup),
    // in parallel, then from_coeffs.
    static PolynomialBatch from_values(std::vector<PolynomialValues<GoldilocksField>> values, std::size_t rate_bits,
                                       bool blinding, std::size_t cap_height, TimingTree& timing,
                                       const FftRootTable<GoldilocksField>* fft_root_table,
                                       const SaltSource& salt = {});

    // The commitment described above; fft_root_table, when given, must be
    // the table of size N.
    static PolynomialBatch from_coeffs(std::vector<PolynomialCoeffs<GoldilocksField>> polynomials,
                                       std::size_t rate_bits, bool blinding, std::size_t cap_height, TimingTree& timing,
                                       const FftRootTable<GoldilocksField>* fft_root_table,
                                       const SaltSource& salt = {});

    // Row index * step of the LDE (natural order) without its salt.
    std::span<const GoldilocksField> get_lde_values(std::size_t index, std::size_t step) const;
    // The same values, copied (packing width 1).
    std::vector<GoldilocksField> get_lde_values_packed(std::size_t index_start, std::size_t step) const;

    // The FRI opening proof of `instance` over `oracles` (this batch type),
    // continuing `challenger`, which must already hold the transcript up to
    // and including the claimed values. Misuse ("Number of oracles
    // mismatch", an instance naming a missing oracle or polynomial, a hiding
    // batch 0 without polynomials) and an exhausted proof-of-work search are
    // internal failures.
    static proof::FriProof<H> prove_openings(const structure::FriInstanceInfo& instance,
                                             std::span<const PolynomialBatch* const> oracles,
                                             iop::challenger::Challenger<H>& challenger, const FriParams& fri_params,
                                             std::optional<std::size_t> padded_final_poly_len,
                                             std::optional<std::size_t> padded_num_reduction_steps, TimingTree& timing,
                                             const prover::FriProverOptions& options = {});
};

extern template struct PolynomialBatch<plonk::config::PoseidonGoldilocksConfig>;
extern template struct PolynomialBatch<plonk::config::Blake3GoldilocksConfig>;

namespace detail {
// Column-major LDE storage: one allocation for all columns, advised for huge
// pages when large.
class LdeColumns {
public:
    LdeColumns(std::size_t count, std::size_t len);
    std::size_t count() const { return count_; }
    std::size_t len() const { return len_; }
    std::span<GoldilocksField> column(std::size_t c) { return {data_.data() + c * len_, len_}; }
    std::span<const GoldilocksField> column(std::size_t c) const { return {data_.data() + c * len_, len_}; }

private:
    std::size_t count_ = 0;
    std::size_t len_ = 0;
    platform::HugePageArray<GoldilocksField> data_;
};

// The stages of from_coeffs, exposed for the benchmark and the tests.
// LDE columns (natural order), the salt columns appended when blinding.
LdeColumns lde_columns(std::span<const PolynomialCoeffs<GoldilocksField>> polynomials, std::size_t rate_bits,
                       bool blinding, const FftRootTable<GoldilocksField>* fft_root_table, const SaltSource& salt);
// Leaf j = [column c at rev(j) for every column c]: transpose and bit
// reversal in one blocked pass on the pool.
hash::leaf_rows::LeafRows bit_reversed_rows(const LdeColumns& columns);
}  // namespace detail

}  // namespace trovek::fri::oracle
