// Tree construction runs in passes of 8 layers over tasks of 256 base nodes:
// its layers against the layer-by-layer reference at the sizes where tasks
// and odd carried nodes meet.
#include "lumra_blake3/tests/tree_reference.hpp"

namespace lumra_blake3::merkle {
namespace {

TEST(TreePasses, OneTaskAndTaskBoundaries) {
    // 2 and 3 chunks; one task exactly; one node past it; a partial last
    // chunk that is odd at every layer of the first pass.
    for (std::size_t chunks : {2u, 3u, 256u, 257u, 511u, 1023u})
        testing::expect_reference_layers(chunks * CHUNK_LEN);
    testing::expect_reference_layers(767 * CHUNK_LEN + 1);
}

}  // namespace
}  // namespace lumra_blake3::merkle
