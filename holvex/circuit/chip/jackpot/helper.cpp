// Native jackpot transcript from strips and noise.
#include "holvex/circuit/chip/jackpot/helper.hpp"

#include "platform/panic.hpp"

namespace holvex::circuit::chip::jackpot::helper {
namespace {

// Rows s + e as int16 (|s| <= 128, |e| <= 128): exact, no wrap-around.
std::vector<std::vector<std::int16_t>> noisy(std::span<const std::vector<std::uint8_t>> strips,
                                             std::span<const lumra_noise::Row> noise, std::size_t count,
                                             std::size_t len) {
    // Each of the first count strips and noise rows becomes one noisy row, so any extra entries
    // are ignored.
    if (strips.size() < count || noise.size() < count) platform::panic("compute_jackpot: fewer strips than the tile needs");
    std::vector<std::vector<std::int16_t>> rows(count, std::vector<std::int16_t>(len));
    for (std::size_t i = 0; i < count; ++i) {
        if (strips[i].size() < len || noise[i].size() < len) platform::panic("compute_jackpot: strip shorter than the folded chunks");
        for (std::size_t t = 0; t < len; ++t) {
            // The strip byte is read as a signed byte before the noise is added. For example, a
            // byte of 0xF0 is -16, and with a noise of 5 the stored value is -11.
            rows[i][t] = static_cast<std::int16_t>(static_cast<std::int8_t>(strips[i][t]) + noise[i][t]);
        }
    }
    return rows;
}

}  // namespace

tile_fold::Transcript compute_jackpot(std::size_t k, std::size_t h, std::size_t w, std::size_t rank,
                                      std::span<const std::vector<std::uint8_t>> s_a,
                                      std::span<const std::vector<std::uint8_t>> s_b,
                                      const lumra_noise::MMSlice& noise) {
    // A zero rank would divide by zero in the next line.
    if (rank == 0) platform::panic("compute_jackpot: rank must be non-zero");
    // Rounds k down to whole chunks. For example, k = 100 with rank = 16 gives len = 96, and
    // positions 96..99 are not folded.
    const std::size_t len = k / rank * rank;
    const auto a = noisy(s_a, noise.a, h, len);
    const auto b = noisy(s_b, noise.bt, w, len);
    // Narrow operands (the verifier's: entries within [-64, 64]) take the
    // fast kernel; any others the int16 reference. Both give the same words.
    bool narrow = true;
    // The narrow path is taken only when every entry of both tiles lies in -127..127, so -128 goes
    // to the int16 path.
    for (const auto* side : {&a, &b})
        for (const auto& row : *side)
            for (std::int16_t v : row) narrow &= v >= -127 && v <= 127;
    if (narrow) {
        // The int8 copies must outlive pa and pb, because the tile and the fold read through those
        // raw pointers.
        std::vector<std::vector<std::int8_t>> a8, b8;
        for (const auto& r : a) a8.emplace_back(r.begin(), r.end());
        for (const auto& r : b) b8.emplace_back(r.begin(), r.end());
        std::vector<const std::int8_t*> pa, pb;
        for (const auto& r : a8) pa.push_back(r.data());
        for (const auto& r : b8) pb.push_back(r.data());
        // The B^T rows form the column tile, using the kernel that best_kernel picks.
        const tile_fold::ColumnTile cols(pb, len, rank, tile_fold::best_kernel());
        return tile_fold::fold_tile(pa, cols, len, rank);
    }
    // The int16 rows are read in place, and a and b stay alive until the fold returns.
    std::vector<const std::int16_t*> pa, pb;
    for (const auto& r : a) pa.push_back(r.data());
    for (const auto& r : b) pb.push_back(r.data());
    return tile_fold::fold_tile_reference(pa, pb, len, rank);
}

}  // namespace holvex::circuit::chip::jackpot::helper
