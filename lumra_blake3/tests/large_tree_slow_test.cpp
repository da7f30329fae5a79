// A tree whose second pass of 8 layers spans several tasks, against the
// layer-by-layer reference (64 MiB of data).
#include "lumra_blake3/tests/tree_reference.hpp"

namespace lumra_blake3::merkle {
namespace {

TEST(TreePasses, SecondPassOverManyTasks) {
    // 2^16 + 2^8 + 3 chunks: the second pass starts from 258 nodes (two
    // tasks), the last one carried up through both passes.
    testing::expect_reference_layers(((std::size_t{1} << 16) + 256 + 3) * CHUNK_LEN - 17);
}

}  // namespace
}  // namespace lumra_blake3::merkle
