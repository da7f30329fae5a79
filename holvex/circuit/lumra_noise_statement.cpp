// The noise of a compiled statement's hash tile.
#include "holvex/circuit/lumra_noise.hpp"

#include "holvex/api/compiled_params.hpp"

namespace holvex::circuit::lumra_noise {

MMSlice compute_noise(const api::proof_utils::CompiledPublicParams& compiled) {
    return compute_noise_for_indices(compiled.k, compiled.rank, compiled.seeds.first, compiled.seeds.second,
                                     compiled.a_rows, compiled.b_cols);
}

}  // namespace holvex::circuit::lumra_noise
