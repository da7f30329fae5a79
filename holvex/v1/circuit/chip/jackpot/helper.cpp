// Native version-1 jackpot transcript through the current version's fold.
#include "holvex/v1/circuit/chip/jackpot/helper.hpp"

#include "holvex/circuit/chip/jackpot/helper.hpp"

namespace holvex::v1::circuit::chip::jackpot::helper {

// Forwards to the shared transcript fold, passing the compiled parameters' k, h, w and rank with
// the strips and noise as given, so the slice loop, the accumulator wrapping and the failure cases
// are those of the shared fold.
holvex::circuit::tile_fold::Transcript compute_jackpot(const api::proof_utils::CompiledPublicParams& compiled,
                                                       std::span<const std::vector<std::uint8_t>> a_strips,
                                                       std::span<const std::vector<std::uint8_t>> b_strips,
                                                       const lumra_noise::MMSlice& noise) {
    // Arguments in the shared function's order: k, h, w, rank, then A strips, B strips, noise.
    return holvex::circuit::chip::jackpot::helper::compute_jackpot(compiled.k, compiled.h, compiled.w, compiled.rank,
                                                                   a_strips, b_strips, noise);
}

}  // namespace holvex::v1::circuit::chip::jackpot::helper
