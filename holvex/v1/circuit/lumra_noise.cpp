// Version-1 noise through the current version's generator.
#include "holvex/v1/circuit/lumra_noise.hpp"

#include <algorithm>
#include <vector>

namespace holvex::v1::circuit::lumra_noise {

namespace {

// Widens the 64-bit index lists into the size_t lists the shared generator takes. The order is
// kept, which fixes the order of the returned rows.
std::vector<std::size_t> as_sizes(std::span<const std::uint64_t> indices) {
    return std::vector<std::size_t>(indices.begin(), indices.end());
}

}  // namespace

MMSlice compute_noise_for_indices(std::uint64_t k, std::uint64_t rank, std::span<const std::uint8_t, 64> seeds,
                                  std::span<const std::uint64_t> rows, std::span<const std::uint64_t> cols) {
    holvex::circuit::lumra_noise::Seed d1, d2;
    // The first 32 seed bytes are d1 and the last 32 are d2, matching the d1 || d2 order of the
    // seeds parameter.
    std::copy_n(seeds.begin(), 32, d1.begin());
    std::copy_n(seeds.begin() + 32, 32, d2.begin());
    return holvex::circuit::lumra_noise::compute_noise_for_indices(k, rank, d1, d2, as_sizes(rows), as_sizes(cols));
}

MMSlice compute_noise(const api::proof_utils::CompiledPublicParams& compiled) {
    // The compiled statement already holds the two seeds apart, so they go straight to the
    // generator.
    return holvex::circuit::lumra_noise::compute_noise_for_indices(compiled.k, compiled.rank, compiled.noise_seeds.first,
                                                                   compiled.noise_seeds.second,
                                                                   as_sizes(compiled.hot_rows), as_sizes(compiled.hot_cols));
}

}  // namespace holvex::v1::circuit::lumra_noise
