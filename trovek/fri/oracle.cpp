/*
 * Commits batches of polynomials for FRI and proves their openings. lde_columns evaluates every
 * polynomial on the shifted coset in parallel and appends salt columns; bit_reversed_rows
 * transposes these columns into bit-reversed leaf rows; from_coeffs hands the rows to the Merkle
 * tree. from_values first converts evaluations to coefficients by inverse FFT. prove_openings
 * folds every opening batch into one extension-field polynomial using powers of alpha, evaluates
 * it on the LDE coset and passes it, together with the oracles' trees, to the FRI prover.
 */
#include "trovek/fri/oracle.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <utility>

#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/field/fft.hpp"
#include "trovek/field/types.hpp"
#include "trovek/util/bit_reverse.hpp"
#include "trovek/util/bits.hpp"

namespace trovek::fri::oracle {

using field::QuadraticExtension;
using util::Level;

namespace {

// This is the shared failure for out-of-range reads; empty inputs report len 0 and index 0.
[[noreturn]] void index_out_of_bounds(std::size_t len, std::size_t index) {
    platform::panicf("index out of bounds: the len is {} but the index is {}", len, index);
}

// Rows transposed together: 128 rows of one column are 16 consecutive cache
// lines, a run long enough for the prefetcher although all columns share
// their alignment (and hence their cache sets); the 128 open rows take one
// line each and stay in L1 while every column is walked.
constexpr std::size_t kTransposeRows = 128;

}  // namespace

namespace detail {

LdeColumns::LdeColumns(std::size_t count, std::size_t len) : count_(count), len_(len) {
    // If count * len wrapped, dividing by len no longer gives back count; len == 0 skips the
    // division and yields an empty buffer.
    if (len != 0 && count * len / len != count) platform::panic("LDE buffer size overflows");
    data_ = platform::HugePageArray<GoldilocksField>(count * len);
    // Every element is written before it is read (transforms, salts); the
    // objects are created column by column by their writers' tasks.
}

LdeColumns lde_columns(std::span<const PolynomialCoeffs<GoldilocksField>> polynomials, std::size_t rate_bits,
                       bool blinding, const FftRootTable<GoldilocksField>* fft_root_table, const SaltSource& salt) {
    // polynomials[0] is read just below, so an empty span fails here first.
    if (polynomials.empty()) index_out_of_bounds(0, 0);
    const std::size_t degree = polynomials[0].len();
    for (const auto& p : polynomials) {
        if (p.len() != degree) platform::panic("Polynomial degrees inconsistent");
    }
    const std::size_t degree_log = util::log2_strict(degree);
    // Testing rate_bits on its own first keeps degree_log + rate_bits from wrapping in the second
    // test. Together the tests bound the LDE size 2^(degree_log + rate_bits) by the field's
    // two-adicity.
    if (rate_bits > GoldilocksField::TWO_ADICITY || degree_log + rate_bits > GoldilocksField::TWO_ADICITY) {
        platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
    }
    // For example, degree 8 and rate_bits 3 give n_lde = 64.
    const std::size_t n_lde = degree << rate_bits;

    // One root table and one list of shift powers for every column.
    FftRootTable<GoldilocksField> own_table;
    // own_table lives until this function returns, so the pointer stays valid for every task that
    // reads it below.
    if (fft_root_table == nullptr) {
        own_table = field::fft_root_table<GoldilocksField>(n_lde);
        fft_root_table = &own_table;
    }
    // These are g^0 .. g^(degree-1); scaling coefficient i by g^i makes the transform evaluate p(g
    // x), that is, on the coset g*K instead of on K.
    const std::vector<GoldilocksField> shift_powers = field::powers(GoldilocksField::coset_shift()).take(degree);

    const std::size_t k = polynomials.size();
    // The salt columns follow the k polynomial columns, so every leaf row ends with its salt;
    // get_lde_values relies on this when it trims SALT_SIZE from the back.
    LdeColumns columns(k + (blinding ? SALT_SIZE : 0), n_lde);
    platform::pool::for_each_index(k, [&](std::size_t c) {
        const std::span<GoldilocksField> v = columns.column(c);
        // Each task constructs and writes only its own column c, so tasks touch disjoint spans of
        // the shared buffer.
        std::uninitialized_value_construct(v.begin(), v.end());
        // The transform reads only the first `degree` entries (zero factor
        // rate_bits) and overwrites the rest.
        const auto& coeffs = polynomials[c].coeffs;
        for (std::size_t i = 0; i < degree; ++i) v[i] = coeffs[i] * shift_powers[i];
        field::fft_dispatch<GoldilocksField>(v, rate_bits, fft_root_table);
    });
    if (blinding) {
        // On the calling thread, in salt order, so an injected source may be
        // a plain sequential generator.
        for (std::size_t s = 0; s < SALT_SIZE; ++s) {
            // An empty std::function tests false, so without an injected source every salt column
            // comes from rand_vec.
            const auto values = salt ? salt(n_lde) : GoldilocksField::rand_vec(n_lde);
            // An injected source could return any length, and a wrong one would overrun or
            // underfill the column.
            if (values.size() != n_lde) platform::panic("salt source returned a column of the wrong length");
            const std::span<GoldilocksField> v = columns.column(k + s);
            // These slots were never constructed, so they are copy-constructed in place rather
            // than assigned.
            std::uninitialized_copy(values.begin(), values.end(), v.begin());
        }
    }
    return columns;
}

hash::leaf_rows::LeafRows bit_reversed_rows(const LdeColumns& columns) {
    // Zero columns would give zero-width rows, so they are refused with the index message.
    if (columns.count() == 0) index_out_of_bounds(0, 0);
    const std::size_t n = columns.len();
    const std::size_t bits = util::log2_strict(n);
    const std::size_t width = columns.count();
    hash::leaf_rows::LeafRows rows(n, width);
    // Each task gets runs of up to four 128-row blocks. Each block needs only 128 destination
    // pointers, which fit in the stack array out.
    platform::pool::for_each_chunk(n, kTransposeRows * 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; b += kTransposeRows) {
            const std::size_t e = std::min(end, b + kTransposeRows);
            GoldilocksField* out[kTransposeRows];
            // Source row i goes to leaf rev(i). Reversal is a bijection, so blocks in different
            // tasks never write the same leaf row.
            for (std::size_t i = b; i < e; ++i) out[i - b] = rows.row(util::reverse_bits(i, bits)).data();
            for (std::size_t c = 0; c < width; ++c) {
                const GoldilocksField* col = columns.column(c).data();
                // With columns in the outer loop and rows in the inner loop, each column is read
                // sequentially while the writes land at offset c of the 128 open rows.
                for (std::size_t i = b; i < e; ++i) out[i - b][c] = col[i];
            }
        }
    });
    return rows;
}

}  // namespace detail

template <plonk::config::PlonkConfig C>
PolynomialBatch<C> PolynomialBatch<C>::from_values(std::vector<PolynomialValues<GoldilocksField>> values,
                                                   std::size_t rate_bits, bool blinding, std::size_t cap_height,
                                                   TimingTree& timing,
                                                   const FftRootTable<GoldilocksField>* fft_root_table,
                                                   const SaltSource& salt) {
    // Every push is matched by a pop before the next stage, so each stage's time is recorded under
    // its own label.
    timing.push("IFFT", Level::Debug);
    // One root table for all columns of the common length (a column of
    // another length gets its own; from_coeffs then refuses the batch).
    const std::size_t n = values.empty() ? 0 : values[0].len();
    // The table is sized for the first column's length n; an empty input or a length that is not a
    // power of two gets an empty table, so every column falls back to nullptr.
    const auto table = (n != 0 && std::has_single_bit(n)) ? field::fft_root_table<GoldilocksField>(n)
                                                          : FftRootTable<GoldilocksField>{};
    std::vector<PolynomialCoeffs<GoldilocksField>> coeffs(values.size());
    // Each task reads values[i] and writes only coeffs[i], so the tasks share no output slot.
    platform::pool::for_each_index(values.size(), [&](std::size_t i) {
        // A column of another length must not use the table built for length n.
        const bool shared = !table.empty() && values[i].len() == n;
        coeffs[i] =
            field::ifft_with_options<GoldilocksField>(std::move(values[i]), std::nullopt, shared ? &table : nullptr);
    });
    timing.pop();
    // The caller's fft_root_table is forwarded untouched; the table used above was sized for n,
    // not for the LDE length N.
    return from_coeffs(std::move(coeffs), rate_bits, blinding, cap_height, timing, fft_root_table, salt);
}

template <plonk::config::PlonkConfig C>
PolynomialBatch<C> PolynomialBatch<C>::from_coeffs(std::vector<PolynomialCoeffs<GoldilocksField>> polynomials,
                                                   std::size_t rate_bits, bool blinding, std::size_t cap_height,
                                                   TimingTree& timing,
                                                   const FftRootTable<GoldilocksField>* fft_root_table,
                                                   const SaltSource& salt) {
    timing.push("FFT + blinding", Level::Debug);
    // lde_columns also checks for equal lengths and the two-adicity bound before it allocates
    // anything.
    auto columns = detail::lde_columns(polynomials, rate_bits, blinding, fft_root_table, salt);
    timing.pop();

    timing.push("transpose LDEs", Level::Debug);
    auto rows = detail::bit_reversed_rows(columns);
    timing.pop();
    // The column-major copy is no longer needed; free it off the critical path.
    platform::pool::spawn(
        [cols = std::make_shared<detail::LdeColumns>(std::move(columns))]() mutable { cols.reset(); });

    timing.push("build Merkle tree", Level::Debug);
    // rows is moved in, so the tree holds the only row-major copy of the LDE.
    auto tree = hash::merkle_tree::MerkleTree<H>::new_tree(std::move(rows), cap_height);
    timing.pop();

    PolynomialBatch batch;
    // This reads polynomials[0] before the next line moves the vector into the batch, so the two
    // lines cannot swap; lde_columns has already rejected an empty list.
    batch.degree_bits = util::log2_strict(polynomials[0].len());
    batch.polynomials = std::move(polynomials);
    batch.merkle_tree = std::move(tree);
    batch.rate_bits = rate_bits;
    batch.blinding = blinding;
    return batch;
}

template <plonk::config::PlonkConfig C>
std::span<const GoldilocksField> PolynomialBatch<C>::get_lde_values(std::size_t index, std::size_t step) const {
    // The leaf count is N. For example, with N = 16, index 1 and step 1 give position 1 (0001),
    // which is stored at leaf 8 (1000).
    const std::size_t n = merkle_tree.leaves.size();
    const std::size_t position = index * step;
    if (position >= n) index_out_of_bounds(n, position);
    const auto leaf = merkle_tree.leaves[util::reverse_bits(position, util::log2_strict(n))];
    // The salt sits at the end of every leaf, so trimming SALT_SIZE from the back leaves only the
    // polynomial values.
    return leaf.first(leaf.size() - (blinding ? SALT_SIZE : 0));
}

template <plonk::config::PlonkConfig C>
std::vector<GoldilocksField> PolynomialBatch<C>::get_lde_values_packed(std::size_t index_start,
                                                                       std::size_t step) const {
    const auto row = get_lde_values(index_start, step);
    // The row is copied out of the tree into an owned vector.
    return {row.begin(), row.end()};
}

namespace {

// C = sum_j alpha^j p_j over the batch's polynomials (the first gets
// alpha^0), in parallel over coefficients.
PolynomialCoeffs<QuadraticExtension> reduce_polys(std::span<const PolynomialCoeffs<GoldilocksField>* const> polys,
                                                  QuadraticExtension alpha) {
    // An empty selection yields an empty coefficient list.
    if (polys.empty()) return {};
    const std::size_t len = polys[0]->len();
    for (const auto* p : polys) {
        // Only lengths shorter than the first are refused; a longer polynomial contributes just
        // its first len coefficients.
        if (p->len() < len) index_out_of_bounds(p->len(), p->len());
    }
    // pw[j] = alpha^j, so for three polynomials C = p_0 + alpha p_1 + alpha^2 p_2.
    const std::vector<QuadraticExtension> pw = field::powers(alpha).take(polys.size());
    std::vector<QuadraticExtension> out(len);
    // The chunks of up to 512 coefficients are disjoint, so each task owns its slice of out and
    // adds every polynomial's contribution over that slice only.
    platform::pool::for_each_chunk(len, 512, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = 0; j < polys.size(); ++j) {
            const GoldilocksField* c = polys[j]->coeffs.data();
            const QuadraticExtension w = pw[j];
            for (std::size_t i = begin; i < end; ++i) out[i] += w * c[i];
        }
    });
    return PolynomialCoeffs<QuadraticExtension>(std::move(out));
}

// F = F * s + Q, F growing with zeros to Q's length.
void scale_and_add(PolynomialCoeffs<QuadraticExtension>& f, QuadraticExtension s,
                   const PolynomialCoeffs<QuadraticExtension>& q) {
    // Scaling before adding means only the earlier content carries the new factor s; q enters with
    // weight 1.
    f.mul_assign(s);
    f.add_assign(q);
}

}  // namespace

template <plonk::config::PlonkConfig C>
proof::FriProof<typename C::Hasher> PolynomialBatch<C>::prove_openings(
    const structure::FriInstanceInfo& instance, std::span<const PolynomialBatch* const> oracles,
    iop::challenger::Challenger<H>& challenger, const FriParams& fri_params,
    std::optional<std::size_t> padded_final_poly_len, std::optional<std::size_t> padded_num_reduction_steps,
    TimingTree& timing, const prover::FriProverOptions& options) {
    // 1. The instance describes exactly these oracles.
    if (oracles.size() != instance.oracles.size()) platform::panic("Number of oracles mismatch");

    // 2. The combination challenge.
    const QuadraticExtension alpha = challenger.get_extension_challenge();

    // 3. F = sum over batches of alpha-combined quotients (C - C(z)) / (X - z),
    //    each earlier batch shifted by alpha^(polynomials of the later one);
    //    a hiding batch 0 ends with R, added undivided after one more shift.
    PolynomialCoeffs<QuadraticExtension> final_poly;
    for (std::size_t i = 0; i < instance.batches.size(); ++i) {
        const auto& batch = instance.batches[i];
        const std::size_t m = batch.polynomials.size();
        const bool with_r = i == 0 && fri_params.hiding;
        // The masking polynomial R is the last entry of batch 0, so a hiding batch 0 needs at
        // least one polynomial.
        if (with_r && m == 0) platform::panic("index out of bounds: hiding batch 0 has no masking polynomial");
        const std::size_t m_kept = with_r ? m - 1 : m;

        std::vector<const PolynomialCoeffs<GoldilocksField>*> polys;
        polys.reserve(m);
        for (const auto& info : batch.polynomials) {
            // The oracle and polynomial indices come from the instance and are checked before any
            // pointer is taken.
            if (info.oracle_index >= oracles.size()) index_out_of_bounds(oracles.size(), info.oracle_index);
            const auto& list = oracles[info.oracle_index]->polynomials;
            if (info.polynomial_index >= list.size()) index_out_of_bounds(list.size(), info.polynomial_index);
            polys.push_back(&list[info.polynomial_index]);
        }

        timing.push(fmt::format("reduce batch of {} polynomials", m), Level::Debug);
        // Only the first m_kept enter the alpha sum; R is left out so that it is not divided by (X
        // - z).
        const auto combined = reduce_polys(std::span(polys).first(m_kept), alpha);
        timing.pop();

        auto quotient = combined.divide_by_linear(batch.point);
        // The appended zero coefficient makes the quotient one entry longer without changing it as
        // a polynomial.
        quotient.coeffs.push_back(QuadraticExtension::zero());
        // For example, with batches of 3 and then 2 kept polynomials, F = Q0 after the first and F
        // = alpha^2 Q0 + Q1 after the second, so every original polynomial ends up with its own
        // power of alpha.
        scale_and_add(final_poly, alpha.exp_u64(m_kept), quotient);

        // For a hiding batch 0 on its own this gives F = alpha Q0 + R.
        if (with_r) scale_and_add(final_poly, alpha, field::to_extension(*polys[m - 1]));
    }

    // 4. Values of F on the LDE coset.
    const std::size_t n_lde = final_poly.len() << fri_params.config.rate_bits;
    timing.push(fmt::format("perform final FFT {}", n_lde), Level::Debug);
    // final_poly itself is zero-padded to n_lde coefficients and later passed to the FRI prover in
    // this padded form.
    final_poly.coeffs.resize(n_lde, QuadraticExtension::zero());
    auto values =
        prover::detail::coset_fft_ext(final_poly, GoldilocksField::coset_shift(), fri_params.config.rate_bits);
    timing.pop();

    // 5. to 10.
    std::vector<const hash::merkle_tree::MerkleTree<H>*> trees;
    trees.reserve(oracles.size());
    // The trees are listed in oracle order, so an oracle_index from the instance also indexes
    // trees.
    for (const auto* o : oracles) trees.push_back(&o->merkle_tree);
    return prover::fri_proof<H>(trees, std::move(final_poly), std::move(values), challenger, fri_params,
                                padded_final_poly_len, padded_num_reduction_steps, timing, options);
}

// These explicit instantiations match the extern declarations in the header; the member
// definitions above exist only for these two configurations.
template struct PolynomialBatch<plonk::config::PoseidonGoldilocksConfig>;
template struct PolynomialBatch<plonk::config::Blake3GoldilocksConfig>;

}  // namespace trovek::fri::oracle
