// Transcript fold: scalar reference, tile packing, kernel dispatch and the
// start-up check of the SIMD kernels.
#include "holvex/circuit/tile_fold.hpp"

#include <cstring>

#include "platform/log.hpp"
#include "platform/panic.hpp"
#include "platform/uninitialised_allocator.hpp"

namespace holvex::circuit::tile_fold {
namespace {

// Keeps one running 32-bit sum per cell (i, j) across all chunks; after chunk c it XORs all h*w
// running sums and folds that word in with the 1-based chunk number. Positions past (k/rank)*rank
// are never read, and k < rank folds nothing. For int16 inputs each product is at most 2^30 in
// size, so the int32 multiply cannot overflow.
template <class T>
Transcript reference(std::span<const T* const> rows, std::span<const T* const> cols, std::size_t k,
                     std::size_t rank) {
    if (rank == 0) platform::panic("fold rank must be non-zero");
    Transcript t{};
    const std::size_t chunks = k / rank;
    const std::size_t h = rows.size();
    const std::size_t w = cols.size();
    // Accumulators as unsigned words: the 32-bit wrap-around is then defined.
    std::vector<std::uint32_t> acc(h * w, 0);
    for (std::size_t c = 1; c <= chunks; ++c) {
        const std::size_t lo = (c - 1) * rank;
        const std::size_t hi = c * rank;
        std::uint32_t x = 0;
        for (std::size_t i = 0; i < h; ++i) {
            for (std::size_t j = 0; j < w; ++j) {
                std::uint32_t sum = acc[i * w + j];
                for (std::size_t p = lo; p < hi; ++p) {
                    const std::int32_t prod = static_cast<std::int32_t>(rows[i][p]) * static_cast<std::int32_t>(cols[j][p]);
                    // Converting to unsigned before adding makes the sum wrap mod 2^32 where a
                    // signed int32 would overflow.
                    sum += static_cast<std::uint32_t>(prod);
                }
                acc[i * w + j] = sum;
                x ^= sum;
            }
        }
        fold_word(t, c, x);
    }
    return t;
}

bool cpu_has(Kernel kernel) {
    switch (kernel) {
        case Kernel::Scalar: return true;
        case Kernel::Avx2: {
            // The static caches the result on first call; the AVX-512 case needs all three
            // features.
            static const bool has = __builtin_cpu_supports("avx2");
            return has;
        }
        case Kernel::Avx512Vnni: {
            static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                    __builtin_cpu_supports("avx512vnni");
            return has;
        }
    }
    // Reached only for a value outside the enum's cases.
    return false;
}

// The SIMD kernels need whole groups of 4 positions per chunk.
Kernel effective_kernel(Kernel kernel, std::size_t rank) {
    if (rank == 0) platform::panic("fold rank must be non-zero");
    if (!cpu_has(kernel)) platform::panicf("fold kernel {} not available on this CPU", kernel_name(kernel));
    return rank % 4 == 0 ? kernel : Kernel::Scalar;
}

// 16 column lanes for the VNNI kernel and 8 otherwise; it is called only for SIMD kernels.
std::size_t vector_columns(Kernel kernel) { return kernel == Kernel::Avx512Vnni ? 16 : 8; }

// Known answers for the start-up check: tiles whose shapes reach every block
// size and remainder of the kernels, over values that include the extremes
// of the AVX2 range, against the reference.
bool matches_reference(Kernel kernel) {
    std::uint32_t state = 0x9e3779b9u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The magnitude is the top byte mod 128 and bit 8 sets the sign, so values lie in [-127,
        // 127] and -128 never occurs.
        return static_cast<std::int8_t>(static_cast<int>(state >> 24) % 128 * ((state >> 8) & 1 ? 1 : -1));
    };
    struct Shape {
        std::size_t h, w, k, rank;
    };
    // 264/8 gives 33 chunks, which wraps all 16 words twice; 100/4 gives 25 chunks with h = 23 and
    // w = 17, off the block sizes; 128/64 gives 2 chunks with w = 40. Every rank is a multiple of
    // 4, so the kernel is not replaced by Scalar.
    for (const Shape s : {Shape{16, 16, 264, 8}, Shape{23, 17, 100, 4}, Shape{3, 40, 128, 64}}) {
        std::vector<std::vector<std::int8_t>> a(s.h, std::vector<std::int8_t>(s.k));
        std::vector<std::vector<std::int8_t>> b(s.w, std::vector<std::int8_t>(s.k));
        for (auto& row : a)
            for (auto& v : row) v = next();
        for (auto& row : b)
            for (auto& v : row) v = next();
        // Row 0 and columns 0 and 1 are pinned at 127 and -127, giving the extreme products +16129
        // and -16129.
        a[0].assign(s.k, 127);
        b[0].assign(s.k, 127);
        b[1].assign(s.k, -127);
        std::vector<const std::int8_t*> pa, pb;
        for (const auto& row : a) pa.push_back(row.data());
        for (const auto& row : b) pb.push_back(row.data());
        const RowTile rows(pa, s.k, s.rank, kernel);
        const ColumnTile cols(pb, s.k, s.rank, kernel);
        if (fold_tile(rows, cols, s.k, s.rank) != fold_tile_reference(pa, pb, s.k, s.rank)) return false;
    }
    return true;
}

Kernel choose_kernel() {
    const auto log = platform::log::logger("holvex::circuit::tile_fold");
    // Tried widest first; a kernel the CPU lacks, or one that fails its known-answer check, is
    // skipped.
    for (const Kernel candidate : {Kernel::Avx512Vnni, Kernel::Avx2}) {
        if (!cpu_has(candidate)) continue;
        if (!kernel_checked(candidate)) {
            log->error("{} tile fold kernel disagrees with the reference; not used", kernel_name(candidate));
            continue;
        }
        log->debug("tile fold kernel: {}", kernel_name(candidate));
        return candidate;
    }
    log->debug("tile fold kernel: {}", kernel_name(Kernel::Scalar));
    return Kernel::Scalar;
}

// The AVX-512 packing against the reference at shapes that reach partial
// blocks of rows and words, padding, and chunks shorter and longer than a
// block.
bool packing_matches_reference() {
    std::uint32_t state = 0x2545f491u;
    struct Shape {
        std::size_t n, padded_n, quads, quads_per_chunk;
    };
    for (const Shape s : {Shape{16, 16, 64, 32}, Shape{5, 16, 17, 1}, Shape{23, 23, 33, 3}, Shape{3, 8, 2, 2},
                          Shape{17, 32, 16, 8}, Shape{0, 16, 3, 1}}) {
        std::vector<std::vector<std::int8_t>> rows(s.n, std::vector<std::int8_t>(4 * s.quads));
        for (auto& row : rows) {
            for (auto& v : row) {
                state = state * 1664525u + 1013904223u;
                // The top byte of the state covers the whole int8 range, including -128.
                v = static_cast<std::int8_t>(state >> 24);
            }
        }
        std::vector<const std::int8_t*> p;
        for (const auto& row : rows) p.push_back(row.data());
        for (const std::uint32_t offset : {0u, 0x80808080u}) {
            std::vector<std::int8_t> ref(4 * s.quads * s.padded_n, 1), fast(ref.size(), 2);
            detail::pack_words_reference(p.data(), s.n, s.padded_n, s.quads, offset, ref.data());
            detail::pack_words_avx512(p.data(), s.n, s.padded_n, s.quads, offset, fast.data());
            if (ref != fast) return false;
        }
        // Corrections read rows packed with no padding, so only shapes with n == padded_n are
        // compared.
        if (s.n != s.padded_n) continue;
        std::vector<std::int8_t> packed(4 * s.quads * s.n);
        detail::pack_words_reference(p.data(), s.n, s.n, s.quads, 0, packed.data());
        const std::size_t chunks = s.quads / s.quads_per_chunk;
        std::vector<std::uint32_t> ref(chunks * s.n, 1), fast(ref.size(), 2);
        detail::chunk_corrections_reference(packed.data(), s.n, s.quads_per_chunk, chunks, ref.data());
        detail::chunk_corrections_avx512_vnni(packed.data(), s.n, s.quads_per_chunk, chunks, fast.data());
        if (ref != fast) return false;
    }
    return true;
}

// Whether the AVX-512 packing and corrections are used (checked once).
bool simd_packing() {
    // The lambda runs once, on the first call; a C++ function-local static is initialised only
    // once even under concurrent calls.
    static const bool use = [] {
        if (!cpu_has(Kernel::Avx512Vnni)) return false;
        if (packing_matches_reference()) return true;
        platform::log::logger("holvex::circuit::tile_fold")
            ->error("AVX-512 tile packing disagrees with the reference; not used");
        return false;
    }();
    return use;
}

// XOR of each chunk's lanes folded into the transcript.
Transcript fold_lanes(const std::vector<std::uint32_t>& lanes, std::size_t width, std::size_t chunks) {
    Transcript t{};
    for (std::size_t c = 1; c <= chunks; ++c) {
        std::uint32_t x = 0;
        // lanes holds width words per chunk, chunk-major, and needs at least width*chunks entries.
        for (std::size_t l = 0; l < width; ++l) x ^= lanes[width * (c - 1) + l];
        fold_word(t, c, x);
    }
    return t;
}

}  // namespace

namespace detail {

// Output is grouped by quad: row j's bytes 4q to 4q+3 go to dst[(q*padded_n + j)*4]. A padding row
// (j >= n) becomes the offset itself, 0 or four 0x80 bytes; dst needs 4*quads*padded_n bytes.
void pack_words_reference(const std::int8_t* const* src, std::size_t n, std::size_t padded_n, std::size_t quads,
                          std::uint32_t offset, std::int8_t* dst) {
    for (std::size_t q = 0; q < quads; ++q) {
        std::int8_t* group = dst + q * padded_n * 4;
        for (std::size_t j = 0; j < padded_n; ++j) {
            std::uint32_t word = 0;
            if (j < n) std::memcpy(&word, src[j] + 4 * q, 4);
            word ^= offset;
            std::memcpy(group + 4 * j, &word, 4);
        }
    }
}

void pack_words(const std::int8_t* const* src, std::size_t n, std::size_t padded_n, std::size_t quads,
                std::uint32_t offset, std::int8_t* dst) {
    if (simd_packing()) {
        pack_words_avx512(src, n, padded_n, quads, offset, dst);
    } else {
        pack_words_reference(src, n, padded_n, quads, offset, dst);
    }
}

// For chunk c and row i, sums the bytes of quads c*per_chunk up to (c+1)*per_chunk - 1 and stores
// 128 times that sum, wrapped to 32 bits, at corrections[c*h + i]. Since a*(b+128) = a*b + 128*a,
// this is the excess that offsetting the column bytes adds to a row's chunk sum. The packing must
// have padded_n == h.
void chunk_corrections_reference(const std::int8_t* packed, std::size_t h, std::size_t quads_per_chunk,
                                 std::size_t chunks, std::uint32_t* corrections) {
    for (std::size_t c = 0; c < chunks; ++c) {
        for (std::size_t i = 0; i < h; ++i) {
            std::int32_t sum = 0;
            for (std::size_t q = c * quads_per_chunk; q < (c + 1) * quads_per_chunk; ++q) {
                const std::int8_t* word = packed + (q * h + i) * 4;
                sum += word[0] + word[1] + word[2] + word[3];
            }
            corrections[c * h + i] = static_cast<std::uint32_t>(sum) * 128u;
        }
    }
}

}  // namespace detail

Kernel best_kernel() {
    // Chosen once; later calls return the cached kernel without re-running the checks.
    static const Kernel best = choose_kernel();
    return best;
}

bool kernel_available(Kernel kernel) { return cpu_has(kernel); }

bool kernel_checked(Kernel kernel) {
    switch (kernel) {
        case Kernel::Scalar: return true;
        case Kernel::Avx2: {
            // The check runs at most once per kernel, and only on a CPU that has the kernel.
            static const bool ok = cpu_has(Kernel::Avx2) && matches_reference(Kernel::Avx2);
            return ok;
        }
        case Kernel::Avx512Vnni: {
            static const bool ok = cpu_has(Kernel::Avx512Vnni) && matches_reference(Kernel::Avx512Vnni);
            return ok;
        }
    }
    return false;
}

std::string_view kernel_name(Kernel kernel) {
    switch (kernel) {
        case Kernel::Scalar: return "scalar";
        case Kernel::Avx2: return "avx2";
        case Kernel::Avx512Vnni: return "avx512-vnni";
    }
    return "unknown";
}

std::array<std::uint8_t, 64> transcript_bytes(const Transcript& t) {
    std::array<std::uint8_t, 64> out{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Each word is written least significant byte first, for 16 words and 64 bytes.
        for (std::size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(t[i] >> (8 * b));
    }
    return out;
}

Transcript fold_tile_reference(std::span<const std::int8_t* const> rows, std::span<const std::int8_t* const> cols,
                               std::size_t k, std::size_t rank) {
    return reference<std::int8_t>(rows, cols, k, rank);
}

Transcript fold_tile_reference(std::span<const std::int16_t* const> rows, std::span<const std::int16_t* const> cols,
                               std::size_t k, std::size_t rank) {
    return reference<std::int16_t>(rows, cols, k, rank);
}

ColumnTile::ColumnTile(std::span<const std::int8_t* const> cols, std::size_t k, std::size_t rank, Kernel kernel) {
    prepare(cols, k, rank, kernel);
}

void ColumnTile::prepare(std::span<const std::int8_t* const> cols, std::size_t k, std::size_t rank, Kernel kernel) {
    kernel_ = effective_kernel(kernel, rank);
    // Only the pointers are copied, so the column data must outlive the tile; Scalar keeps nothing
    // else.
    cols_.assign(cols.begin(), cols.end());
    padded_width_ = 0;
    // The length of whole chunks only: k = 131 with rank 8 gives 128.
    folded_len_ = (k / rank) * rank;
    if (kernel_ == Kernel::Scalar) return;
    const std::size_t lanes = vector_columns(kernel_);
    // Rounds the width up to whole lane blocks: 17 columns give 24 for AVX2 and 32 for VNNI.
    padded_width_ = (cols_.size() + lanes - 1) / lanes * lanes;
    // Exact because effective_kernel keeps a SIMD kernel only when rank, and therefore
    // folded_len_, is a multiple of 4.
    const std::size_t quads = folded_len_ / 4;
    // The VNNI kernel reads unsigned bytes b + 128 (b XOR 0x80); a padding
    // column is then 128 everywhere, which the row correction cancels.
    const std::uint32_t offset = kernel_ == Kernel::Avx512Vnni ? 0x80808080u : 0;
    packed_.resize(quads * padded_width_ * 4);
    detail::pack_words(cols_.data(), cols_.size(), padded_width_, quads, offset, packed_.data());
}

RowTile::RowTile(std::span<const std::int8_t* const> rows, std::size_t k, std::size_t rank, Kernel kernel) {
    prepare(rows, k, rank, kernel);
}

void RowTile::prepare(std::span<const std::int8_t* const> rows, std::size_t k, std::size_t rank, Kernel kernel) {
    kernel_ = effective_kernel(kernel, rank);
    rows_.assign(rows.begin(), rows.end());
    folded_len_ = (k / rank) * rank;
    // Only the VNNI kernel packs rows; AVX2 and Scalar read through the row pointers directly.
    if (kernel_ != Kernel::Avx512Vnni) return;
    const std::size_t h = rows_.size();
    const std::size_t quads = folded_len_ / 4;
    const std::size_t chunks = k / rank;
    packed_.resize(quads * h * 4);
    corrections_.resize(chunks * h);
    detail::pack_words(rows_.data(), h, h, quads, 0, packed_.data());
    // The VNNI kernel implies the CPU has the vectorised row sums; they run
    // only once their start-up check has passed.
    if (simd_packing()) {
        // rank/4 quads make up each chunk, and a correction is computed per row per chunk.
        detail::chunk_corrections_avx512_vnni(packed_.data(), h, rank / 4, chunks, corrections_.data());
    } else {
        detail::chunk_corrections_reference(packed_.data(), h, rank / 4, chunks, corrections_.data());
    }
}

Transcript fold_tile(const RowTile& rows, const ColumnTile& cols, std::size_t k, std::size_t rank) {
    if (rows.kernel() != cols.kernel()) platform::panic("row and column tiles prepared for different kernels");
    // A tile built for k = 64 with rank 16 (folded length 64) is refused at k = 48, whose whole
    // chunks cover only 48 positions.
    if (rank == 0 || (k / rank) * rank != cols.folded_len() || rows.folded_len() != cols.folded_len()) {
        platform::panic("tile prepared for another k or rank");
    }
    const std::size_t chunks = k / rank;
    const std::size_t h = rows.height();
    switch (cols.kernel()) {
        case Kernel::Scalar: return fold_tile_reference(rows.rows(), cols.columns(), k, rank);
        case Kernel::Avx2: {
            // The buffer is reused per thread across calls; assign zeroes it each time, so an
            // empty height or width folds zero words for every chunk.
            thread_local std::vector<std::uint32_t> lanes;
            lanes.assign(8 * chunks, 0);
            if (cols.width() != 0 && h != 0) {
                detail::fold_avx2(rows.rows().data(), h, cols.packed(), cols.padded_width(), rank, chunks,
                                  lanes.data());
            }
            return fold_lanes(lanes, 8, chunks);
        }
        case Kernel::Avx512Vnni: {
            thread_local std::vector<std::uint32_t> lanes;
            lanes.assign(16 * chunks, 0);
            if (cols.width() != 0 && h != 0) {
                detail::fold_avx512_vnni(rows.packed(), rows.corrections(), h, cols.packed(), cols.padded_width(),
                                         rank, chunks, lanes.data());
            }
            return fold_lanes(lanes, 16, chunks);
        }
    }
    // Reached only for a value outside the enum's cases.
    platform::panic("unknown fold kernel");
}

Transcript fold_tile(std::span<const std::int8_t* const> rows, const ColumnTile& cols, std::size_t k,
                     std::size_t rank) {
    // Checked before the RowTile is built, so the panic names the rank, not a tile mismatch.
    if (rank == 0) platform::panic("fold rank must be non-zero");
    // The temporary RowTile takes the column tile's already-effective kernel, so the kernel check
    // in the inner fold_tile passes.
    return fold_tile(RowTile(rows, k, rank, cols.kernel()), cols, k, rank);
}

}  // namespace holvex::circuit::tile_fold
