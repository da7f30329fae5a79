// FFT driver: root tables, the reference transform, the cache-blocked fast
// transform for GoldilocksField with its portable scalar kernel, and the
// inverse transform.
#include "trovek/field/fft.hpp"

#include <algorithm>

#include "platform/log.hpp"
#include "platform/panic.hpp"
#include "trovek/field/fft_levels.hpp"
#include "trovek/field/types.hpp"
#include "trovek/util/bit_reverse.hpp"
#include "trovek/util/bits.hpp"

namespace trovek::field {

namespace {
// base^0 .. base^(len - 1) in eight independent chains (entry i is entry
// i - 8 times base^8), so that the multiplications do not wait on each other.
template <class F>
std::vector<F> powers_interleaved(F base, std::size_t len) {
    std::vector<F> out = powers(base).take(std::min<std::size_t>(len, 8));
    if (len <= 8) return out;
    out.resize(len);
    const F step = out[7] * base;
    for (std::size_t i = 8; i < len; ++i) out[i] = out[i - 8] * step;
    return out;
}
}  // namespace

// Row l holds the powers of root_of_unity(l + 1). The largest row (l = k - 1)
// is computed directly; row l is every other entry of row l + 1, since the
// square of a primitive 2^(l+2)-th root is a primitive 2^(l+1)-th root. Row 0
// is [1, -1].
template <class F>
FftRootTable<F> fft_root_table(std::size_t n) {
    const std::size_t k = util::log2_strict(n);
    const F base = F::root_of_unity(k);
    FftRootTable<F> table(k);
    if (k == 0) return table;
    table[k - 1] = powers_interleaved(base, std::max<std::size_t>(std::size_t{1} << (k - 1), 2));
    for (std::size_t l = k - 1; l-- > 1;) {
        const std::vector<F>& above = table[l + 1];
        std::vector<F>& row = table[l];
        row.resize(std::size_t{1} << l);
        for (std::size_t j = 0; j < row.size(); ++j) row[j] = above[2 * j];
    }
    if (k >= 2) table[0] = {F::one(), table[1][1].square()};
    return table;
}

namespace detail {

// Moves every input to its bit-reversed position and checks the table; then,
// for a zero factor r > 0, replaces the first r levels by a copy: after the
// reversal the possibly non-zero inputs sit at the multiples of 2^r.
template <class F>
std::size_t prepare_transform_reference(std::span<F> values, std::size_t r, const FftRootTable<F>& root_table) {
    util::reverse_index_bits_in_place(values);
    const std::size_t k = util::log2_strict(values.size());
    if (root_table.size() != k) {
        platform::panicf("Expected root table of length {}, but it was {}.", k, root_table.size());
    }
    if (r > 0) {
        if (r >= k) {
            // Every index masks to 0 (a mask shift by 64 or more is written out).
            std::fill(values.begin() + 1, values.end(), values[0]);
        } else {
            const std::size_t mask = ~((std::size_t{1} << r) - 1);
            for (std::size_t i = 0; i < values.size(); ++i) values[i] = values[i & mask];
        }
    }
    return k;
}

// The same result with less data movement. With n = 2^k and r < k, position
// m 2^r after the k-bit reversal holds input rev_k(m 2^r) = rev_(k-r)(m), an
// index below n / 2^r; the copy then spreads it over positions m 2^r ..
// m 2^r + 2^r - 1. So only the first n / 2^r inputs matter (whether or not the
// promise holds): reverse them as a list of their own, then spread each one.
template <class F>
std::size_t prepare_transform(std::span<F> values, std::size_t r, const FftRootTable<F>& root_table) {
    if (r == 0) return prepare_transform_reference(values, r, root_table);
    const std::size_t k = util::log2_strict(values.size());
    if (root_table.size() != k) {
        platform::panicf("Expected root table of length {}, but it was {}.", k, root_table.size());
    }
    if (r >= k) {
        std::fill(values.begin() + 1, values.end(), values[0]);
        return k;
    }
    const std::size_t live = values.size() >> r;
    util::reverse_index_bits_in_place(values.first(live));
    const std::size_t spread = std::size_t{1} << r;
    // From the top down, so that no entry is overwritten before it is spread.
    for (std::size_t m = live; m-- > 0;) {
        const F x = values[m];
        std::fill_n(values.begin() + static_cast<std::ptrdiff_t>(m * spread), spread, x);
    }
    return k;
}

// Butterfly levels r .. k - 1, one level at a time over the whole array.
template <class F>
void run_levels_plain(std::span<F> values, std::size_t r, std::size_t k, const FftRootTable<F>& root_table) {
    const std::size_t n = values.size();
    for (std::size_t l = r; l < k; ++l) {
        const std::size_t half = std::size_t{1} << l;
        const std::vector<F>& row = root_table[l];
        for (std::size_t s = 0; s < n; s += 2 * half) {
            for (std::size_t j = 0; j < half; ++j) {
                const F t = row[j] * values[s + half + j];
                const F u = values[s + j];
                values[s + j] = u + t;
                values[s + half + j] = u - t;
            }
        }
    }
}

template <class F>
void fft_classic_reference(std::span<F> values, std::size_t r, const FftRootTable<F>& root_table) {
    const std::size_t k = prepare_transform_reference(values, r, root_table);
    run_levels_plain(values, r, k, root_table);
}

namespace {
using F = GoldilocksField;

// One level over v[0 .. n).
void level_scalar(F* v, std::size_t n, std::size_t l, const GoldilocksRootTable& table) {
    const std::size_t h = std::size_t{1} << l;
    const F* w = table[l].data();
    for (std::size_t s = 0; s < n; s += 2 * h) {
        for (std::size_t j = 0; j < h; ++j) {
            const F t = w[j] * v[s + h + j];
            const F u = v[s + j];
            v[s + j] = u + t;
            v[s + h + j] = u - t;
        }
    }
}

// Levels l and l + 1 in one pass: groups of four at stride 2^l.
void level_pair_scalar(F* v, std::size_t n, std::size_t l, const GoldilocksRootTable& table) {
    const std::size_t h = std::size_t{1} << l;
    const F* w1 = table[l].data();
    const F* w2 = table[l + 1].data();
    for (std::size_t s = 0; s < n; s += 4 * h) {
        F* p = v + s;
        for (std::size_t j = 0; j < h; ++j) {
            F a = p[j], b = p[j + h], c = p[j + 2 * h], d = p[j + 3 * h];
            const F tb = w1[j] * b;
            const F td = w1[j] * d;
            const F a1 = a + tb, b1 = a - tb;
            const F c1 = c + td, d1 = c - td;
            const F tc = w2[j] * c1;
            const F te = w2[j + h] * d1;
            p[j] = a1 + tc;
            p[j + 2 * h] = a1 - tc;
            p[j + h] = b1 + te;
            p[j + 3 * h] = b1 - te;
        }
    }
}
}  // namespace

void fft_levels_scalar(F* v, std::size_t n, std::size_t lo, std::size_t hi, const GoldilocksRootTable& table) {
    std::size_t l = lo;
    for (; l + 2 <= hi; l += 2) level_pair_scalar(v, n, l, table);
    if (l < hi) level_scalar(v, n, l, table);
}

namespace {
// Start-up self-check of a SIMD backend, run once before it can be chosen:
// its lane arithmetic against the scalar field operations on words that
// drive every carry and borrow, then a whole small transform (every level
// kernel, including the AVX2 levels the AVX-512 path hands down) against the
// reference, word for word.
bool backend_matches_scalar(FftBackend backend) {
    const std::uint64_t words[] = {0, 1, F::EPSILON, F::ORDER - 1, F::ORDER, F::ORDER + 7, ~std::uint64_t{0},
                                   0x8000000000000000ull};
    std::vector<F> u, v, w;
    for (std::uint64_t a : words) {
        for (std::uint64_t b : words) {
            u.emplace_back(a);
            v.emplace_back(b);
            w.emplace_back(a ^ b);
        }
    }
    std::vector<F> eu = u, ev = v;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const F t = w[i] * v[i];
        eu[i] = u[i] + t;
        ev[i] = u[i] - t;
    }
    if (backend == FftBackend::Avx512) {
        butterflies_avx512(u.data(), v.data(), w.data(), u.size());
    } else {
        butterflies_avx2(u.data(), v.data(), w.data(), u.size());
    }
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i].value != eu[i].value || v[i].value != ev[i].value) return false;
    }
    // 2^10 points: levels 0..9, so every level kernel runs (small levels,
    // groups of four and of two levels, a single level).
    constexpr std::size_t kSize = 1024;
    const auto table = fft_root_table<F>(kSize);
    std::vector<F> got(kSize);
    std::uint64_t x = 0x243f6a8885a308d3ull;
    for (auto& e : got) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        e = F(x);
    }
    std::vector<F> expected = got;
    fft_classic_reference<F>(expected, 0, table);
    fft_classic_goldilocks(got, 0, table, backend);
    for (std::size_t i = 0; i < kSize; ++i) {
        if (got[i].value != expected[i].value) return false;
    }
    return true;
}

const char* backend_name(FftBackend b) {
    switch (b) {
        case FftBackend::Avx512: return "avx512";
        case FftBackend::Avx2: return "avx2";
        case FftBackend::Scalar: break;
    }
    return "scalar";
}
}  // namespace

FftBackend fft_best_backend() {
    static const FftBackend best = [] {
        const auto log = platform::log::logger("trovek::field::fft");
        FftBackend choice = FftBackend::Scalar;
        for (const FftBackend b : {FftBackend::Avx512, FftBackend::Avx2}) {
            const bool supported = b == FftBackend::Avx512 ? cpu_supports_avx512() : cpu_supports_avx2();
            if (!supported) continue;
            if (backend_matches_scalar(b)) {
                choice = b;
                break;
            }
            log->error("{} FFT self-check failed; not used", backend_name(b));
        }
        log->debug("FFT backend: {}", backend_name(choice));
        return choice;
    }();
    return best;
}

// Levels run block by block so that the working set of the small levels
// stays in cache: all levels below 12 inside 2^12-element (32 KiB) blocks,
// levels 12 to 15 inside 2^16-element (512 KiB) blocks, the rest over the
// whole array. Every level's butterflies are independent of each other, so
// this order gives the same words as the level-by-level reference.
void fft_classic_goldilocks(std::span<F> values, std::size_t r, const GoldilocksRootTable& root_table,
                            FftBackend backend) {
    const std::size_t k = prepare_transform(values, r, root_table);
    const std::size_t n = values.size();
    // The vector kernels need at least eight words; smaller sizes run scalar.
    const FftBackend kernel = n >= 8 ? backend : FftBackend::Scalar;
    if (backend == FftBackend::Avx2) LUMRA_ASSERT(cpu_supports_avx2());
    if (backend == FftBackend::Avx512) LUMRA_ASSERT(cpu_supports_avx512());
    static constexpr std::size_t BLOCK_EXPONENTS[] = {12, 16, 64};
    std::size_t lo = r;
    for (const std::size_t b : BLOCK_EXPONENTS) {
        const std::size_t hi = std::min(b, k);
        if (hi <= lo) continue;
        const std::size_t block = std::size_t{1} << hi;
        for (std::size_t s = 0; s < n; s += block) {
            switch (kernel) {
                case FftBackend::Avx512: fft_levels_avx512(values.data() + s, block, lo, hi, root_table); break;
                case FftBackend::Avx2: fft_levels_avx2(values.data() + s, block, lo, hi, root_table); break;
                case FftBackend::Scalar: fft_levels_scalar(values.data() + s, block, lo, hi, root_table); break;
            }
        }
        lo = hi;
    }
}

}  // namespace detail

template <class F>
void fft_classic(std::span<F> values, std::size_t r, const FftRootTable<F>& root_table) {
    if constexpr (std::is_same_v<F, GoldilocksField>) {
        detail::fft_classic_goldilocks(values, r, root_table, detail::fft_best_backend());
    } else {
        const std::size_t k = detail::prepare_transform(values, r, root_table);
        detail::run_levels_plain(values, r, k, root_table);
    }
}

template <class F>
void fft_dispatch(std::span<F> values, std::optional<std::size_t> zero_factor, const FftRootTable<F>* root_table) {
    const std::size_t r = zero_factor.value_or(0);
    if (root_table != nullptr) {
        fft_classic(values, r, *root_table);
    } else {
        const FftRootTable<F> table = fft_root_table<F>(values.size());
        fft_classic(values, r, table);
    }
}

namespace detail {
// With n_inv = 2^-k: the forward transform of the values, scaled by n_inv,
// with entries i and n - i exchanged (entries 0 and n/2 stay). The exchange
// is the reversal of entries 1 .. n - 1, done first; then every entry is
// multiplied by n_inv (the same products as scaling while exchanging).
template <class F>
void ifft_in_place(std::span<F> buffer, std::optional<std::size_t> zero_factor, const FftRootTable<F>* root_table) {
    const std::size_t n = buffer.size();
    const std::size_t k = util::log2_strict(n);
    const F n_inv = F(GoldilocksField::inverse_2exp(k));
    fft_dispatch<F>(buffer, zero_factor, root_table);
    std::reverse(buffer.begin() + 1, buffer.end());
    if constexpr (std::is_same_v<F, GoldilocksField>) {
        // The AVX-512 backend's self-check covers the AVX2 lane product too
        // (its small levels run on the AVX2 kernels).
        if (fft_best_backend() != FftBackend::Scalar) {
            scale_avx2(buffer.data(), n, n_inv);
            return;
        }
    }
    for (F& x : buffer) x = x * n_inv;
}
}  // namespace detail

template <class F>
PolynomialCoeffs<F> ifft_with_options(PolynomialValues<F> values, std::optional<std::size_t> zero_factor,
                                      const FftRootTable<F>* root_table) {
    std::vector<F> buffer = std::move(values.values);
    detail::ifft_in_place<F>(buffer, zero_factor, root_table);
    return PolynomialCoeffs<F>(std::move(buffer));
}

template FftRootTable<GoldilocksField> fft_root_table(std::size_t);
template FftRootTable<QuadraticExtension> fft_root_table(std::size_t);
template void fft_dispatch(std::span<GoldilocksField>, std::optional<std::size_t>,
                           const FftRootTable<GoldilocksField>*);
template void fft_dispatch(std::span<QuadraticExtension>, std::optional<std::size_t>,
                           const FftRootTable<QuadraticExtension>*);
template void fft_classic(std::span<GoldilocksField>, std::size_t, const FftRootTable<GoldilocksField>&);
template void fft_classic(std::span<QuadraticExtension>, std::size_t, const FftRootTable<QuadraticExtension>&);
template PolynomialCoeffs<GoldilocksField> ifft_with_options(PolynomialValues<GoldilocksField>,
                                                             std::optional<std::size_t>,
                                                             const FftRootTable<GoldilocksField>*);
template PolynomialCoeffs<QuadraticExtension> ifft_with_options(PolynomialValues<QuadraticExtension>,
                                                                std::optional<std::size_t>,
                                                                const FftRootTable<QuadraticExtension>*);
template void detail::ifft_in_place(std::span<GoldilocksField>, std::optional<std::size_t>,
                                    const FftRootTable<GoldilocksField>*);
template void detail::ifft_in_place(std::span<QuadraticExtension>, std::optional<std::size_t>,
                                    const FftRootTable<QuadraticExtension>*);
template void detail::fft_classic_reference(std::span<GoldilocksField>, std::size_t,
                                            const FftRootTable<GoldilocksField>&);
template void detail::fft_classic_reference(std::span<QuadraticExtension>, std::size_t,
                                            const FftRootTable<QuadraticExtension>&);

}  // namespace trovek::field
